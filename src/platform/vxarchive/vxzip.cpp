/*
 * Opens zip archives by choosing the Zip format for the shared archive code.
 */
#include "vxzip.h"
#include "vxarchive_p.h"

VxZip::VxZip(const QString &fileName)
    : VxArchive(new VxArchivePrivate(fileName, VxArchivePrivate::Zip))
{
}

VxZip::~VxZip() = default;
