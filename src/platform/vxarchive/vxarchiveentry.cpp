/*
 * Answers what a tree entry is called, where it lies and what kind it is, from the private data
 * each entry is built around.
 */
#include "vxarchiveentry.h"
#include "vxarchive_p.h"

#include "vxarchivedirectory.h"
#include "vxarchivefile.h"

VxArchiveEntry::VxArchiveEntry(VxArchiveEntryPrivate *dd)
    : d(dd)
{
}

VxArchiveEntry::~VxArchiveEntry() = default;

QString VxArchiveEntry::name() const
{
    return d->m_name;
}

QString VxArchiveEntry::path() const
{
    QStringList names;
    // Climbs to the root, which ends the loop by its empty name; a file c in b in a gives "a/b/c",
    // and the root itself "".
    for (const VxArchiveEntry *entry = this; entry && !entry->d->m_name.isEmpty(); entry = entry->d->m_parent)
        names.prepend(entry->d->m_name);
    return names.join(QLatin1Char('/'));
}

bool VxArchiveEntry::isDirectory() const
{
    return d->m_isDirectory;
}

bool VxArchiveEntry::isFile() const
{
    return !d->m_isDirectory;
}

const VxArchive *VxArchiveEntry::archive() const
{
    return d->m_archive;
}

VxArchiveFile::VxArchiveFile(VxArchiveEntryPrivate *dd)
    : VxArchiveEntry(dd)
{
}

VxArchiveFile::~VxArchiveFile() = default;

qint64 VxArchiveFile::size() const
{
    return d->m_size;
}
