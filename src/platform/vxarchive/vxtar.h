#ifndef VXTAR_H
#define VXTAR_H

#include "vxarchive.h"

/*
 * A tar archive, plain or compressed with gzip, bzip2, xz (or lzma) or zstd.
 */
class VXARCHIVE_EXPORT VxTar : public VxArchive
{
public:
    // With an empty or unknown MIME type the compression is detected from the content;
    // a known one, such as "application/x-compressed-tar", allows only that compression.
    explicit VxTar(const QString &fileName, const QString &mimeType = QString());
    ~VxTar() override;
};

#endif
