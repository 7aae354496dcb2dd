/*
 * Looks up relative paths in the generic data directories, then in the data directory of the
 * prefix the library was loaded from. That extra directory is left out when XDG lists it already,
 * so locateAll() does not report its files twice. All three public functions put it last, so a
 * match found through XDG comes first.
 */
#include "grinmarkpaths_p.h"
#include "grinmark_debug.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

// The data directory of the prefix that this library file lies in; empty when it
// does not exist, as in the build tree.
static QString installedDataDir()
{
    // Worked out on the first call and kept: a directory created later is not noticed by this
    // process.
    static const QString dir = [] {
        Dl_info info;
        if (!dladdr(reinterpret_cast<void *>(&installedDataDir), &info) || !info.dli_fname)
            return QString();
        const QFileInfo library(QFile::decodeName(info.dli_fname));
        // The macro is taken relative to the library's directory: "../share" with a library in
        // /opt/x/lib would give /opt/x/share. Without cleanPath() the ".." would stay, and the
        // string comparison in extraDataDir() would miss the same directory.
        const QString candidate =
            QDir::cleanPath(library.absolutePath() + QLatin1Char('/') + QLatin1String(GRINMARK_INSTALLED_DATA_DIR));
        if (!QFileInfo(candidate).isDir())
            return QString();
        qCDebug(GRINMARK_CORE) << "The installed data directory is" << candidate;
        return candidate;
    }();
    return dir;
}

// The installed data directory, when XDG does not name it already.
static QString extraDataDir()
{
    const QString installed = installedDataDir();
    if (installed.isEmpty() || QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation).contains(installed))
        return QString();
    return installed;
}

static bool exists(const QString &path, QStandardPaths::LocateOptions options)
{
    const QFileInfo info(path);
    // LocateFile is 0 and cannot be tested for, so without LocateDirectory only a file counts.
    return options & QStandardPaths::LocateDirectory ? info.isDir() : info.isFile();
}

QStringList GrinmarkPaths::dataDirs()
{
    QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    const QString extra = extraDataDir();
    if (!extra.isEmpty())
        dirs << extra;
    return dirs;
}

QString GrinmarkPaths::locate(const QString &relative, QStandardPaths::LocateOptions options)
{
    const QString found = QStandardPaths::locate(QStandardPaths::GenericDataLocation, relative, options);
    const QString extra = extraDataDir();
    if (!found.isEmpty() || extra.isEmpty())
        return found;
    const QString path = extra + QLatin1Char('/') + relative;
    return exists(path, options) ? path : QString();
}

QStringList GrinmarkPaths::locateAll(const QString &relative, QStandardPaths::LocateOptions options)
{
    QStringList found = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, relative, options);
    const QString extra = extraDataDir();
    // With extra empty the path would start at the file system's root, hence the first test.
    if (!extra.isEmpty() && exists(extra + QLatin1Char('/') + relative, options))
        found << extra + QLatin1Char('/') + relative;
    return found;
}
