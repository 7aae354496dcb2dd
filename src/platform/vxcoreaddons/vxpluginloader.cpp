/*
 * Locates plug-in libraries, loads them on demand and lists those in a directory. The constructor
 * only resolves a name to a file; the library is loaded by the first request for its factory,
 * which is then remembered. Listing reads metadata alone and starts no plug-in. Both ways of
 * searching put Qt's library paths before the plug-in directory installed beside this library.
 */
#include "vxpluginloader.h"
#include "vxcoreaddons_debug.h"
#include "vxpluginfactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QPluginLoader>
#include <QPointer>
#include <QSet>

#include <dlfcn.h>

class VxPluginLoaderPrivate
{
public:
    QString m_name;
    QString m_fileName;
    QString m_errorString;
    QPointer<VxPluginFactory> m_factory;
};

// The plug-in directory of the prefix that this library file lies in; empty when it
// does not exist, as in the build tree.
static QString installedPluginDir()
{
    // Worked out on the first call and kept for the process, an empty result included, so a
    // directory created later goes unnoticed.
    static const QString dir = [] {
        Dl_info info;
        // Looks up the binary that contains this very function, so the result follows the
        // library's own place on disk and not the application's.
        if (!dladdr(reinterpret_cast<void *>(&installedPluginDir), &info) || !info.dli_fname)
            return QString();
        const QFileInfo library(QFile::decodeName(info.dli_fname));
        // cleanPath folds any "..": a library in /opt/app/lib with a relative part "../plugins"
        // would give /opt/app/plugins.
        const QString candidate =
            QDir::cleanPath(library.absolutePath() + QLatin1Char('/') + QLatin1String(VX_INSTALLED_PLUGIN_DIR));
        if (!QFileInfo(candidate).isDir())
            return QString();
        qCDebug(VXCOREADDONS) << "The installed plug-in directory is" << candidate;
        return candidate;
    }();
    return dir;
}

// Qt's library paths, then the installed copy's own plug-in directory, which the
// application's library paths need not name.
static QStringList pluginPaths()
{
    QStringList paths = QCoreApplication::libraryPaths();
    const QString installed = installedPluginDir();
    if (!installed.isEmpty() && !paths.contains(installed))
        paths << installed;
    return paths;
}

VxPluginLoader::VxPluginLoader(const QString &plugin, QObject *parent)
    : QObject(parent)
    , d(new VxPluginLoaderPrivate)
{
    d->m_name = plugin;
    if (!plugin.isEmpty()) {
        // QPluginLoader looks below the library paths and tries the platform's suffixes
        QPluginLoader loader;
        loader.setFileName(plugin);
        const QString installed = installedPluginDir();
        // The file name stays empty when Qt's search finds nothing. An absolute path gets no
        // second try, since it names one exact place.
        if (loader.fileName().isEmpty() && !QDir::isAbsolutePath(plugin) && !installed.isEmpty())
            loader.setFileName(installed + QLatin1Char('/') + plugin);
        d->m_fileName = loader.fileName();
    }
    if (d->m_fileName.isEmpty())
        d->m_errorString = QStringLiteral("Could not find plug-in library \"%1\"").arg(plugin);
}

VxPluginLoader::~VxPluginLoader() = default;

VxPluginFactory *VxPluginLoader::factory()
{
    // The QPointer turns null if the factory is destroyed; the code below then asks Qt for the
    // root object again.
    if (d->m_factory)
        return d->m_factory;
    if (d->m_fileName.isEmpty()) {
        qCWarning(VXCOREADDONS) << "Could not find plug-in" << d->m_name;
        return nullptr;
    }
    // Never unload: the factory and every object it made use the library's code.
    QPluginLoader loader(d->m_fileName);
    QObject *root = loader.instance();
    if (!root) {
        d->m_errorString = loader.errorString();
        qCWarning(VXCOREADDONS) << "Could not load" << d->m_fileName << d->m_errorString;
        return nullptr;
    }
    // A root object of another type leaves the pointer null, so the next call goes through the
    // load and this check again.
    d->m_factory = qobject_cast<VxPluginFactory *>(root);
    if (!d->m_factory) {
        d->m_errorString = QStringLiteral("The root object of \"%1\" is no VxPluginFactory")
                               .arg(d->m_fileName);
        qCWarning(VXCOREADDONS) << "Not a plug-in factory:" << d->m_fileName
                                << root->metaObject()->className();
        return nullptr;
    }
    // Removes the message of an earlier failed call.
    d->m_errorString.clear();
    return d->m_factory;
}

QString VxPluginLoader::fileName() const
{
    return d->m_fileName;
}

QString VxPluginLoader::errorString() const
{
    return d->m_errorString;
}

QVector<VxPluginMetaData> VxPluginLoader::findPlugins(
    const QString &directory, std::function<bool(const VxPluginMetaData &)> filter)
{
    QStringList dirs;
    if (QDir::isAbsolutePath(directory)) {
        dirs << directory;
    } else {
        for (const QString &path : pluginPaths())
            dirs << path + QLatin1Char('/') + directory;
    }
    QVector<VxPluginMetaData> plugins;
    QSet<QString> seen;
    for (const QString &dir : dirs) {
        // A directory that does not exist gives an empty list, so it needs no check of its own.
        const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo &file : files) {
            if (!QLibrary::isLibrary(file.fileName()) || seen.contains(file.fileName()))
                continue;
            const VxPluginMetaData metaData(file.absoluteFilePath());
            // A file rejected here is not recorded as seen, so a valid library of the same name in
            // a later path can still be listed.
            if (!metaData.isValid()) {
                qCDebug(VXCOREADDONS) << "Skipping" << file.absoluteFilePath() << "(no plug-in)";
                continue;
            }
            // Taken before filtering: a shadowed copy must not stand in for a rejected one.
            seen.insert(file.fileName());
            // An empty filter accepts every valid plug-in.
            if (!filter || filter(metaData))
                plugins.append(metaData);
        }
    }
    return plugins;
}
