#ifndef VXARCHIVEDIRECTORY_H
#define VXARCHIVEDIRECTORY_H

#include "vxarchiveentry.h"

#include <QtCore/QStringList>

/*
 * A directory in an archive, listed explicitly or implied by the names below it.
 */
class VXARCHIVE_EXPORT VxArchiveDirectory : public VxArchiveEntry
{
public:
    ~VxArchiveDirectory() override;

    // The names of the direct entries, in the order the archive first lists them.
    QStringList entries() const;
    // The direct entry of that name, or nullptr.
    const VxArchiveEntry *entry(const QString &name) const;

    // Writes the directory's files, and with recursive those of every directory below,
    // into dest, creating it and its parents. Only directories (mode 0755) and regular
    // files (0644) are made, less the umask; ownership is not restored. A file replaces
    // what stands at its name without writing through it; a directory that would have to
    // go through a link or a file is skipped with a warning. False, with error() and
    // errorString() of the archive telling why, when the archive could not be read to the
    // end of the copied files, a limit was passed or a file could not be written.
    bool copyTo(const QString &dest, bool recursive = true) const;

private:
    friend class VxArchivePrivate;
    explicit VxArchiveDirectory(VxArchiveEntryPrivate *dd);
};

#endif
