#include "grinmark.h"
#include "grinmark_debug.h"
#include "grinmark_p.h"
#include "grinmarkglobal_p.h"
#include "grinmarkinternal_p.h"
#include "grinmarktheme_p.h"

#include "savefile.h"

#include <vxpluginfactory.h>
#include <vxpluginloader.h>
#include <vxservicetypetrader.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>

static const QString s_pluginNamespace = QStringLiteral("zorvel/emoticonsthemes");
static const QString s_serviceType = QStringLiteral("Grinmark");
static const QString s_fileNameKey = QStringLiteral("X-ORMEL-EmoticonsFileName");
static const QString s_priorityKey = QStringLiteral("X-ORMEL-Priority");

static int priority(const VxPluginMetaData &plugin)
{
    return plugin.rawData().value(s_priorityKey).toInt();
}

static bool priorityLessThan(const VxService::Ptr &a, const VxService::Ptr &b)
{
    return a->property(s_priorityKey).toInt() > b->property(s_priorityKey).toInt();
}

static GrinmarkProvider *createProvider(VxPluginFactory *factory)
{
    QObject *object = factory->create(GrinmarkProvider::staticMetaObject.className(), nullptr, nullptr,
                                      QVariantList(), QString());
    GrinmarkProvider *provider = qobject_cast<GrinmarkProvider *>(object);
    if (object && !provider)
        delete object;
    return provider;
}

GrinmarkPrivate::GrinmarkPrivate(Grinmark *qq)
    : q(qq)
{
}

void GrinmarkPrivate::loadServiceList()
{
    m_oldStylePlugins = VxServiceTypeTrader::self()->query(s_serviceType, QStringLiteral("(exist Library)"));
    std::sort(m_oldStylePlugins.begin(), m_oldStylePlugins.end(), priorityLessThan);

    m_plugins = VxPluginLoader::findPlugins(s_pluginNamespace);
    std::sort(m_plugins.begin(), m_plugins.end(),
              [](const VxPluginMetaData &a, const VxPluginMetaData &b) { return priority(a) > priority(b); });
}

GrinmarkProvider *GrinmarkPrivate::loadProvider(const VxPluginMetaData &plugin)
{
    VxPluginFactory *factory = qobject_cast<VxPluginFactory *>(plugin.instantiate());
    if (!factory) {
        qCWarning(GRINMARK_CORE) << "Invalid plugin factory for" << plugin.fileName();
        return nullptr;
    }
    return createProvider(factory);
}

GrinmarkProvider *GrinmarkPrivate::loadProvider(const VxService::Ptr &service)
{
    VxPluginFactory *factory = nullptr;
    {
        VxPluginLoader loader(service->library());
        factory = loader.factory();
    }
    if (!factory) {
        qCWarning(GRINMARK_CORE) << "Invalid plugin factory for" << service->library();
        return nullptr;
    }
    return createProvider(factory);
}

GrinmarkProvider *GrinmarkPrivate::provider(const GrinmarkTheme &theme)
{
    return theme.d->provider;
}

GrinmarkTheme GrinmarkPrivate::ownedTheme(GrinmarkProvider *provider)
{
    GrinmarkTheme theme(provider);
    theme.d->m_owner.reset(provider);
    return theme;
}

GrinmarkTheme GrinmarkPrivate::registerProvider(const QString &name, const QString &path, GrinmarkProvider *provider)
{
    if (m_preferredSize.isValid())
        provider->setPreferredEmoticonSize(m_preferredSize);
    GrinmarkTheme theme = ownedTheme(provider);
    // a theme whose file fails to parse is still served, with whatever was loaded
    provider->loadTheme(path);
    m_themes.insert(name, theme);
    m_fileWatcher.addPath(path);
    return theme;
}

GrinmarkTheme GrinmarkPrivate::loadTheme(const QString &name)
{
    const QString prefix = QLatin1String("emoticons/") + name + QLatin1Char('/');
    const auto locate = [&prefix](const QString &fileName) {
        return QStandardPaths::locate(QStandardPaths::GenericDataLocation, prefix + fileName);
    };
    // every plug-in before any legacy service, whatever their priorities
    for (const VxPluginMetaData &plugin : qAsConst(m_plugins)) {
        const QString path = locate(plugin.rawData().value(s_fileNameKey).toString());
        if (path.isEmpty())
            continue;
        if (GrinmarkProvider *provider = loadProvider(plugin))
            return registerProvider(name, path, provider);
    }
    for (const VxService::Ptr &service : qAsConst(m_oldStylePlugins)) {
        const QString path = locate(service->property(s_fileNameKey).toString());
        if (path.isEmpty())
            continue;
        if (GrinmarkProvider *provider = loadProvider(service))
            return registerProvider(name, path, provider);
    }
    return GrinmarkTheme();
}

void GrinmarkPrivate::changeTheme(const QString &path)
{
    const QString name = QFileInfo(path).dir().dirName();
    if (m_themes.contains(name))
        loadTheme(name);
}

bool GrinmarkPrivate::isSafeThemeName(const QString &name)
{
    // The name comes from settings that any program of the user can write;
    // it must not lead out of the themes directory.
    if (!GrinmarkGlobal::isValidThemeName(name)) {
        qCWarning(GRINMARK_CORE) << "Refusing the theme name" << name;
        return false;
    }
    return true;
}

Grinmark::Grinmark()
    : d(new GrinmarkPrivate(this))
{
    d->loadServiceList();
    connect(&d->m_fileWatcher, &QFileSystemWatcher::fileChanged, this,
            [this](const QString &path) { d->changeTheme(path); });
}

Grinmark::~Grinmark() = default;

GrinmarkTheme Grinmark::theme() const
{
    return theme(currentThemeName());
}

GrinmarkTheme Grinmark::theme(const QString &name) const
{
    // only loaded themes are cached, so a hit is never null
    const auto cached = d->m_themes.constFind(name);
    if (cached != d->m_themes.constEnd())
        return *cached;
    if (!GrinmarkPrivate::isSafeThemeName(name))
        return GrinmarkTheme();
    return d->loadTheme(name);
}

QStringList Grinmark::themeList()
{
    QStringList names;
    const QStringList dirs = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                       QStringLiteral("emoticons"), QStandardPaths::LocateDirectory);
    for (const QString &dir : dirs)
        names += QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    return names;
}

GrinmarkTheme Grinmark::newTheme(const QString &name, const VxService::Ptr &service)
{
    if (!service || !GrinmarkPrivate::isSafeThemeName(name))
        return GrinmarkTheme();
    GrinmarkProvider *provider = d->loadProvider(service);
    if (!provider)
        return GrinmarkTheme();
    GrinmarkTheme theme = GrinmarkPrivate::ownedTheme(provider);
    theme.setThemeName(name);
    provider->newTheme();
    return theme;
}

void Grinmark::setPreferredEmoticonSize(const QSize &size)
{
    d->m_preferredSize = size;
}

QSize Grinmark::preferredEmoticonSize() const
{
    return d->m_preferredSize;
}

QString Grinmark::currentThemeName()
{
    return GrinmarkGlobal::self()->m_themeName;
}

void Grinmark::setTheme(const GrinmarkTheme &theme)
{
    setTheme(theme.themeName());
}

void Grinmark::setTheme(const QString &theme)
{
    GrinmarkGlobal::self()->setThemeName(theme);
}

void Grinmark::setParseMode(GrinmarkTheme::ParseMode mode)
{
    GrinmarkGlobal::self()->setParseMode(mode);
}

GrinmarkTheme::ParseMode Grinmark::parseMode()
{
    return GrinmarkGlobal::self()->m_parseMode;
}

bool GrinmarkInternal::setTheme(const QString &name)
{
    return GrinmarkGlobal::self()->setThemeName(name);
}

bool GrinmarkInternal::setParseMode(GrinmarkTheme::ParseMode mode)
{
    return GrinmarkGlobal::self()->setParseMode(mode);
}

bool GrinmarkInternal::save(GrinmarkTheme &theme)
{
    GrinmarkProvider *provider = GrinmarkPrivate::provider(theme);
    if (!provider)
        return false;
    provider->setProperty(GrinmarkShared::s_saveErrorProperty, QVariant());
    provider->saveTheme();
    return provider->property(GrinmarkShared::s_saveErrorProperty).toString().isEmpty();
}
