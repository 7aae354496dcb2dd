#include "grinmark.h"
#include "grinmark_debug.h"
#include "grinmark_p.h"
#include "grinmarkinternal_p.h"
#include "grinmarkplugins_p.h"

#include <vxarchivedirectory.h>
#include <vxtar.h>
#include <vxzip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

static std::unique_ptr<VxArchive> readerFor(const QString &archiveName)
{
    static const QStringList zipTypes{QStringLiteral("application/zip"), QStringLiteral("application/x-zip"),
                                      QStringLiteral("application/x-zip-compressed")};
    static const QStringList tarTypes{
        QStringLiteral("application/x-compressed-tar"), QStringLiteral("application/x-bzip-compressed-tar"),
        QStringLiteral("application/x-lzma-compressed-tar"), QStringLiteral("application/x-xz-compressed-tar"),
        QStringLiteral("application/x-gzip"), QStringLiteral("application/x-bzip"),
        QStringLiteral("application/x-lzma"), QStringLiteral("application/x-xz")};

    const QMimeType mime = QMimeDatabase().mimeTypeForFile(archiveName);
    // the database may know a listed name only as an alias of a newer one
    const auto isOneOf = [&mime](const QStringList &types) {
        if (types.contains(mime.name()))
            return true;
        const QStringList aliases = mime.aliases();
        return std::any_of(aliases.begin(), aliases.end(), [&types](const QString &alias) { return types.contains(alias); });
    };
    if (isOneOf(zipTypes))
        return std::make_unique<VxZip>(archiveName);
    // the reader finds the compression itself
    if (isOneOf(tarTypes))
        return std::make_unique<VxTar>(archiveName, QString());
    if (archiveName.endsWith(QLatin1String("jisp")) || archiveName.endsWith(QLatin1String("zip")))
        return std::make_unique<VxZip>(archiveName);
    return std::make_unique<VxTar>(archiveName, QString());
}

static void logLimit(const VxArchive &archive, const QString &archiveName)
{
    if (archive.error() == VxArchive::TooManyEntries)
        qCCritical(GRINMARK_CORE) << "The archive" << archiveName << "has more than" << VxArchive::MaxEntries << "entries";
    else
        qCCritical(GRINMARK_CORE) << "The archive" << archiveName << "unpacks to more than"
                                  << (VxArchive::MaxExtractedSize >> 20) << "MiB";
}

static bool isLimit(VxArchive::Error error)
{
    return error == VxArchive::TooManyEntries || error == VxArchive::TooLarge;
}

// Moves what was unpacked at from to to. Where a directory stands at to already, its
// contents are moved one by one, so that files of an installed theme that the archive lacks
// stay. A file replaces whatever stands at its name, a link too, without writing through
// it; a directory is never moved into a link or over a file, which is skipped with a
// warning. False when something could not be moved.
static bool moveIntoPlace(const QString &from, const QString &to)
{
    const QByteArray fromName = QFile::encodeName(from);
    const QByteArray toName = QFile::encodeName(to);
    struct stat source;
    struct stat target;
    if (::lstat(fromName.constData(), &source) != 0)
        return false;
    const bool exists = ::lstat(toName.constData(), &target) == 0;
    if (exists && S_ISDIR(source.st_mode)) {
        if (S_ISLNK(target.st_mode)) {
            qCWarning(GRINMARK_CORE) << "Not writing through the link" << to;
            return true;
        }
        if (!S_ISDIR(target.st_mode)) {
            qCWarning(GRINMARK_CORE) << "Not replacing" << to << "by a directory";
            return true;
        }
        bool ok = true;
        const QStringList names = QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : names)
            ok = moveIntoPlace(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name) && ok;
        return ok;
    }
    if (exists && S_ISDIR(target.st_mode)) {
        qCWarning(GRINMARK_CORE) << "Not replacing the directory" << to << "by a file";
        return true;
    }
    if (::rename(fromName.constData(), toName.constData()) != 0) {
        qCWarning(GRINMARK_CORE) << "Could not move" << from << "to" << to << QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

QStringList GrinmarkPrivate::installTheme(Grinmark &manager, const QString &archiveName,
                                          const std::function<void(int, int)> &progress)
{
    const GrinmarkPrivate *d = manager.d.data();
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataDir.isEmpty()) {
        qCCritical(GRINMARK_CORE) << "Could not find a suitable place in which to install the emoticon theme";
        return QStringList();
    }
    const QString localThemesDir = dataDir + QStringLiteral("/emoticons");

    const std::unique_ptr<VxArchive> archive = readerFor(archiveName);
    archive->setProgressFunction(progress);
    if (!archive->open(QIODevice::ReadOnly)) {
        if (isLimit(archive->error()))
            logLimit(*archive, archiveName);
        else
            qCCritical(GRINMARK_CORE) << "Could not open" << archiveName << "for unpacking";
        return QStringList();
    }

    const VxArchiveDirectory *root = archive->directory();
    QStringList foundThemes;
    const QStringList names = root->entries();
    for (const QString &name : names) {
        const VxArchiveEntry *entry = root->entry(name);
        if (!entry || !entry->isDirectory())
            continue;
        const auto *directory = static_cast<const VxArchiveDirectory *>(entry);
        int found = 0;
        for (const VxPluginMetaData &plugin : d->m_plugins) {
            if (directory->entry(plugin.rawData().value(GrinmarkPlugins::fileNameKey()).toString()))
                ++found;
        }
        for (const VxService::Ptr &service : d->m_oldStylePlugins) {
            if (directory->entry(service->property(GrinmarkPlugins::fileNameKey()).toString()))
                ++found;
        }
        // a name that the manager would not load must not be written either
        if (found > 0 && isSafeThemeName(name)) {
            for (int i = 0; i < found; ++i)
                foundThemes << name;
        }
    }
    if (foundThemes.isEmpty()) {
        qCCritical(GRINMARK_CORE) << "The file" << archiveName << "is not a valid emoticon theme archive";
        return QStringList();
    }

    // Everything is unpacked beside the themes first and moved into place only when the
    // whole archive was read: a broken one must leave nothing new.
    const bool hadThemesDir = QFileInfo(localThemesDir).isDir();
    if (!QDir().mkpath(localThemesDir)) {
        qCCritical(GRINMARK_CORE) << "Could not create" << localThemesDir;
        return QStringList();
    }
    QTemporaryDir staging(localThemesDir + QStringLiteral("/.install-XXXXXX"));
    const auto failed = [&]() {
        staging.remove();
        if (!hadThemesDir)
            QDir().rmdir(localThemesDir);
        return QStringList();
    };
    if (!staging.isValid()) {
        qCCritical(GRINMARK_CORE) << "Could not create a temporary directory in" << localThemesDir
                                  << staging.errorString();
        return failed();
    }
    // One reading for every theme, as a reading per theme could be made to skip the same
    // large file thousands of times; the rest of the archive, within its limits, is
    // unpacked too and thrown away.
    if (!root->copyTo(staging.path())) {
        if (isLimit(archive->error()))
            logLimit(*archive, archiveName);
        else
            qCCritical(GRINMARK_CORE) << "Could not unpack" << archiveName << archive->errorString();
        return failed();
    }
    archive->close();

    QStringList themes = foundThemes;
    themes.removeDuplicates();
    for (const QString &theme : qAsConst(themes)) {
        const QString target = localThemesDir + QLatin1Char('/') + theme;
        // the theme's own directory in the way is no detail that a warning may skip
        const QFileInfo existing(target);
        const bool blocked = existing.isSymLink() || (existing.exists() && !existing.isDir());
        if (blocked)
            qCWarning(GRINMARK_CORE) << "Not writing through the link or file" << target;
        if (blocked || !moveIntoPlace(staging.path() + QLatin1Char('/') + theme, target)) {
            qCCritical(GRINMARK_CORE) << "Could not install the theme" << theme << "into" << localThemesDir;
            foundThemes.removeAll(theme);
        }
    }
    return foundThemes;
}

QStringList Grinmark::installTheme(const QString &archiveName)
{
    return GrinmarkPrivate::installTheme(*this, archiveName, {});
}

QStringList GrinmarkInternal::installTheme(Grinmark &manager, const QString &archiveName,
                                           const std::function<void(int, int)> &progress)
{
    return GrinmarkPrivate::installTheme(manager, archiveName, progress);
}
