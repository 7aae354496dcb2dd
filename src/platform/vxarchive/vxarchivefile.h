#ifndef VXARCHIVEFILE_H
#define VXARCHIVEFILE_H

#include "vxarchiveentry.h"

/*
 * A regular file in an archive.
 */
class VXARCHIVE_EXPORT VxArchiveFile : public VxArchiveEntry
{
public:
    ~VxArchiveFile() override;

    // The size that the header claims, -1 when it claims none; what copying writes may differ.
    qint64 size() const;

private:
    friend class VxArchivePrivate;
    explicit VxArchiveFile(VxArchiveEntryPrivate *dd);
};

#endif
