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

class VxPluginLoaderPrivate
{
public:
    QString m_name;
    QString m_fileName;
    QString m_errorString;
    QPointer<VxPluginFactory> m_factory;
};

static QStringList librarySuffixes()
{
#if defined(Q_OS_WIN)
    return {QStringLiteral(".dll")};
#elif defined(Q_OS_MACOS)
    return {QStringLiteral(".so"), QStringLiteral(".dylib"), QStringLiteral(".bundle")};
#else
    return {QStringLiteral(".so")};
#endif
}

// An absolute path as it is, else the path below each library path.
static QStringList belowLibraryPaths(const QString &relative)
{
    if (QDir::isAbsolutePath(relative))
        return {relative};
    QStringList paths = QCoreApplication::libraryPaths();
    if (!relative.isEmpty()) {
        for (QString &path : paths)
            path += QLatin1Char('/') + relative;
    }
    return paths;
}

static QString findLibrary(const QString &plugin)
{
    if (plugin.isEmpty())
        return QString();
    const QStringList bases = belowLibraryPaths(plugin);
    const QStringList suffixes = librarySuffixes();
    for (const QString &base : bases) {
        const QFileInfo exact(base);
        if (exact.isFile())
            return exact.absoluteFilePath();
        for (const QString &suffix : suffixes) {
            const QFileInfo candidate(base + suffix);
            if (candidate.isFile())
                return candidate.absoluteFilePath();
        }
    }
    return QString();
}

VxPluginLoader::VxPluginLoader(const QString &plugin, QObject *parent)
    : QObject(parent)
    , d(new VxPluginLoaderPrivate)
{
    d->m_name = plugin;
    d->m_fileName = findLibrary(plugin);
    if (d->m_fileName.isEmpty())
        d->m_errorString = QStringLiteral("Could not find plug-in library \"%1\"").arg(plugin);
}

VxPluginLoader::~VxPluginLoader() = default;

VxPluginFactory *VxPluginLoader::factory()
{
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
    d->m_factory = qobject_cast<VxPluginFactory *>(root);
    if (!d->m_factory) {
        d->m_errorString = QStringLiteral("The root object of \"%1\" is no VxPluginFactory")
                               .arg(d->m_fileName);
        qCWarning(VXCOREADDONS) << "Not a plug-in factory:" << d->m_fileName
                                << root->metaObject()->className();
        return nullptr;
    }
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
    const QStringList dirs = belowLibraryPaths(directory);
    QVector<VxPluginMetaData> plugins;
    QSet<QString> seen;
    for (const QString &dir : dirs) {
        const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo &file : files) {
            if (!QLibrary::isLibrary(file.fileName()) || seen.contains(file.fileName()))
                continue;
            const VxPluginMetaData metaData(file.absoluteFilePath());
            if (!metaData.isValid()) {
                qCDebug(VXCOREADDONS) << "Skipping" << file.absoluteFilePath() << "(no plug-in)";
                continue;
            }
            // Taken before filtering: a shadowed copy must not stand in for a rejected one.
            seen.insert(file.fileName());
            if (!filter || filter(metaData))
                plugins.append(metaData);
        }
    }
    return plugins;
}
