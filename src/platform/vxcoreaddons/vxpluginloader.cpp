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

static QString findLibrary(const QString &plugin)
{
    if (plugin.isEmpty())
        return QString();
    QStringList bases;
    if (QDir::isAbsolutePath(plugin)) {
        bases << plugin;
    } else {
        const QStringList paths = QCoreApplication::libraryPaths();
        for (const QString &path : paths)
            bases << path + QLatin1Char('/') + plugin;
    }
    const QStringList suffixes = librarySuffixes();
    for (const QString &base : qAsConst(bases)) {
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
    QStringList dirs;
    if (QDir::isAbsolutePath(directory)) {
        dirs << directory;
    } else {
        const QStringList paths = QCoreApplication::libraryPaths();
        for (const QString &path : paths)
            dirs << (directory.isEmpty() ? path : path + QLatin1Char('/') + directory);
    }

    QVector<VxPluginMetaData> plugins;
    QSet<QString> seen;
    for (const QString &dir : qAsConst(dirs)) {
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
