/*
 * Turns a MIME type into the compression that a tar may have and hands both format and filter to
 * the shared archive code, which does the reading.
 */
#include "vxtar.h"
#include "vxarchive_p.h"

#include <QHash>

// Both the tar types and the bare compression types are listed, so "application/gzip" and
// "application/x-compressed-tar" both give Gzip. A plain tar gives 0, no filter at all, which
// differs from AnyFilter.
static int filtersFor(const QString &mimeType)
{
    static const QHash<QString, int> filters{
        {QStringLiteral("application/x-tar"), 0},
        {QStringLiteral("application/x-compressed-tar"), VxArchivePrivate::Gzip},
        {QStringLiteral("application/x-gzip"), VxArchivePrivate::Gzip},
        {QStringLiteral("application/gzip"), VxArchivePrivate::Gzip},
        {QStringLiteral("application/x-bzip-compressed-tar"), VxArchivePrivate::Bzip2},
        {QStringLiteral("application/x-bzip"), VxArchivePrivate::Bzip2},
        {QStringLiteral("application/x-bzip2"), VxArchivePrivate::Bzip2},
        {QStringLiteral("application/x-xz-compressed-tar"), VxArchivePrivate::Xz},
        {QStringLiteral("application/x-lzma-compressed-tar"), VxArchivePrivate::Xz},
        {QStringLiteral("application/x-xz"), VxArchivePrivate::Xz},
        {QStringLiteral("application/x-lzma"), VxArchivePrivate::Xz},
        {QStringLiteral("application/x-zstd-compressed-tar"), VxArchivePrivate::Zstd},
        {QStringLiteral("application/zstd"), VxArchivePrivate::Zstd},
    };
    // An empty or unlisted type lands here and leaves the compression to detection.
    return filters.value(mimeType, VxArchivePrivate::AnyFilter);
}

VxTar::VxTar(const QString &fileName, const QString &mimeType)
    : VxArchive(new VxArchivePrivate(fileName, VxArchivePrivate::Tar, filtersFor(mimeType)))
{
}

VxTar::~VxTar() = default;
