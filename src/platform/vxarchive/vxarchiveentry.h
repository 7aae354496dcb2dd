#ifndef VXARCHIVEENTRY_H
#define VXARCHIVEENTRY_H

#include "vxarchive_export.h"

#include <QtCore/QScopedPointer>
#include <QtCore/QString>

class VxArchive;
class VxArchiveEntryPrivate;

/*
 * A directory or regular file in an archive's tree; owned by the archive and valid while it
 * is open. Check isDirectory() or isFile() before casting to VxArchiveDirectory or
 * VxArchiveFile.
 */
class VXARCHIVE_EXPORT VxArchiveEntry
{
public:
    virtual ~VxArchiveEntry();

    // The entry's own name, without any directory; empty for the root.
    QString name() const;
    // The path below the root, with "/" between the names.
    QString path() const;
    bool isDirectory() const;
    bool isFile() const;
    const VxArchive *archive() const;

protected:
    explicit VxArchiveEntry(VxArchiveEntryPrivate *dd);

private:
    Q_DISABLE_COPY(VxArchiveEntry)
    friend class VxArchiveDirectory;
    friend class VxArchiveFile;
    friend class VxArchivePrivate;
    const QScopedPointer<VxArchiveEntryPrivate> d;
};

#endif
