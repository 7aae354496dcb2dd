#ifndef VXARCHIVE_H
#define VXARCHIVE_H

#include "vxarchive_export.h"

#include <QtCore/QIODevice>
#include <QtCore/QScopedPointer>
#include <QtCore/QString>

#include <functional>

class VxArchiveDirectory;
class VxArchivePrivate;

/*
 * A zip or tar archive, read only. Opening reads every header once and builds the tree of
 * directories and regular files; copying a directory reads the archive again and streams
 * the data to disk. Archives are treated as hostile: names that would lead out of the
 * destination, links, devices, FIFOs and sockets are left out with a warning, and an
 * archive beyond the limits below fails.
 */
class VXARCHIVE_EXPORT VxArchive
{
public:
    enum Error {
        NoError,
        OpenError,
        ReadError,
        WriteError,
        TooManyEntries,
        TooLarge,
    };

    // Headers of every kind count, skipped ones too.
    static constexpr int MaxEntries = 10000;
    // Counted on the data actually unpacked, over all copies from one opened archive; a
    // total of sizes claimed by the headers beyond it fails already when opening.
    static constexpr qint64 MaxExtractedSize = qint64(256) << 20;

    // Entries done and the total; the total is 0 while opening, when it is not known yet.
    using ProgressFunction = std::function<void(int done, int total)>;

    virtual ~VxArchive();

    // Only QIODevice::ReadOnly is supported.
    bool open(QIODevice::OpenMode mode);
    void close();
    bool isOpen() const;
    QIODevice::OpenMode mode() const;
    QString fileName() const;

    // The root of the tree, owned by the archive; nullptr unless open.
    const VxArchiveDirectory *directory() const;
    // The headers read when opening.
    int entryCount() const;

    Error error() const;
    QString errorString() const;

    void setProgressFunction(const ProgressFunction &progress);

protected:
    explicit VxArchive(VxArchivePrivate *dd);

private:
    Q_DISABLE_COPY(VxArchive)
    friend class VxArchiveDirectory;
    const QScopedPointer<VxArchivePrivate> d;
};

#endif
