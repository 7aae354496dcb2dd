/*
 * Holds the state behind the archive classes: one VxArchivePrivate for the archive and one
 * VxArchiveEntryPrivate for each node of its tree. Scanning fills the nodes; copying reads them to
 * plan the output. Ownership runs downwards, from the archive to the root and from a directory to
 * its children, while the other pointers between them only borrow.
 */
#ifndef VXARCHIVE_P_H
#define VXARCHIVE_P_H

#include "vxarchive.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <memory>
#include <vector>

struct archive;
struct archive_entry;
class VxArchiveDirectory;
class VxArchiveEntry;

class VxArchiveEntryPrivate
{
public:
    const VxArchive *m_archive = nullptr;
    // Null for the root.
    const VxArchiveDirectory *m_parent = nullptr;
    QString m_name;
    bool m_isDirectory = false;

    // a file: where its header stands, and its name as stored, to know it again on the
    // second reading
    int m_index = -1;
    // -1 when the header gives no size.
    qint64 m_size = 0;
    QByteArray m_storedName;

    // a directory
    std::vector<std::unique_ptr<VxArchiveEntry>> m_children;
    QHash<QString, VxArchiveEntry *> m_byName;
};

class VxArchivePrivate
{
public:
    enum Format {
        Zip,
        Tar,
    };
    // Bits to be combined in m_filters.
    enum Filter {
        Gzip = 0x1,
        Bzip2 = 0x2,
        Xz = 0x4,
        Zstd = 0x8,
        AnyFilter = Gzip | Bzip2 | Xz | Zstd,
    };

    VxArchivePrivate(const QString &fileName, Format format, int filters = 0);

    // A libarchive reader opened on the file, or nullptr with the error set.
    archive *openReader();
    bool scan(VxArchive *q);
    bool copy(const VxArchiveDirectory *directory, const QString &dest, bool recursive);
    void setError(VxArchive::Error error, const QString &message);
    void setReadError(archive *reader);
    void reportProgress(int done, int total) const;

    QString m_fileName;
    Format m_format;
    int m_filters;
    QIODevice::OpenMode m_mode = QIODevice::NotOpen;
    std::unique_ptr<VxArchiveDirectory> m_root;
    // Also the total that copy() reports its progress against.
    int m_entryCount = 0;
    // Zeroed by scan() and added to by each copy, so the limit spans all copies of one opening.
    qint64 m_extracted = 0;
    VxArchive::Error m_error = VxArchive::NoError;
    QString m_errorString;
    VxArchive::ProgressFunction m_progress;

private:
    void addEntry(VxArchive *q, archive_entry *entry, int index);
    VxArchiveEntry *insert(VxArchive *q, const QStringList &components, bool directory, const QString &name);
};

#endif
