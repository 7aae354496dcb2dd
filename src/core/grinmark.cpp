/*
 * Finds provider plug-ins, loads emoticon themes through them and caches the results by theme
 * name. The constructor gathers the candidate plug-ins once. A theme request is then answered from
 * the cache, or by locating a theme file, creating the matching provider and letting it parse that
 * file. Loaded files are watched, so an edit on disk replaces the cached theme and emits
 * themeReloaded. The current theme name and the parse mode are not kept per instance but in
 * GrinmarkGlobal, which the static setters and GrinmarkInternal both use.
 */
#include "grinmark.h"
#include "grinmark_debug.h"
#include "grinmark_p.h"
#include "grinmarkglobal_p.h"
#include "grinmarkinternal_p.h"
#include "grinmarkpaths_p.h"
#include "grinmarkplugins_p.h"
#include "grinmarktheme_p.h"

#include "savefile.h"

#include <vxpluginfactory.h>
#include <vxpluginloader.h>
#include <vxservicetypetrader.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>

// A missing key, or a JSON value that is not a number, gives 0, so such a plug-in sorts below
// those with a positive priority.
static int priority(const VxPluginMetaData &plugin)
{
    return plugin.rawData().value(GrinmarkPlugins::priorityKey()).toInt();
}

// Orders descending: with priorities 10 and 5 it returns true for (10, 5), so the service with 10
// is tried first. Equal priorities have no defined order, because std::sort is not stable.
static bool priorityLessThan(const VxService::Ptr &a, const VxService::Ptr &b)
{
    return a->property(GrinmarkPlugins::priorityKey()).toInt() > b->property(GrinmarkPlugins::priorityKey()).toInt();
}

// Returns null after a warning when the factory cannot make a provider; otherwise the caller has
// to take ownership, which ownedTheme() does.
static GrinmarkProvider *createProvider(VxPluginFactory *factory, const QString &plugin)
{
    // the factory deletes an object of another class than asked for
    GrinmarkProvider *provider = factory->create<GrinmarkProvider>();
    if (!provider)
        qCWarning(GRINMARK_CORE) << "The plug-in" << plugin << "made no GrinmarkProvider";
    return provider;
}

GrinmarkPrivate::GrinmarkPrivate(Grinmark *qq)
    : q(qq)
{
}

void GrinmarkPrivate::loadServiceList()
{
    // The constraint keeps only services that name a library, since loadProvider() needs one to
    // load.
    m_oldStylePlugins =
        VxServiceTypeTrader::self()->query(GrinmarkPlugins::serviceType(), QStringLiteral("(exist Library)"));
    std::sort(m_oldStylePlugins.begin(), m_oldStylePlugins.end(), priorityLessThan);

    m_plugins = VxPluginLoader::findPlugins(GrinmarkPlugins::pluginNamespace());
    std::sort(m_plugins.begin(), m_plugins.end(),
              [](const VxPluginMetaData &a, const VxPluginMetaData &b) { return priority(a) > priority(b); });
    for (const VxPluginMetaData &plugin : qAsConst(m_plugins))
        qCDebug(GRINMARK_CORE) << "Found the provider plug-in" << plugin.fileName() << "for"
                               << plugin.rawData().value(GrinmarkPlugins::fileNameKey()).toString()
                               << "priority" << priority(plugin);
    for (const VxService::Ptr &service : qAsConst(m_oldStylePlugins))
        qCDebug(GRINMARK_CORE) << "Found the provider service" << service->entryPath() << "for"
                               << service->property(GrinmarkPlugins::fileNameKey()).toString();
    if (m_plugins.isEmpty() && m_oldStylePlugins.isEmpty())
        qCDebug(GRINMARK_CORE) << "No provider plug-ins below" << QCoreApplication::libraryPaths();
}

GrinmarkProvider *GrinmarkPrivate::loadProvider(const VxPluginMetaData &plugin)
{
    // The cast also yields null when instantiate() does, so a failed load and a root object of the
    // wrong type end in the same warning.
    VxPluginFactory *factory = qobject_cast<VxPluginFactory *>(plugin.instantiate());
    if (!factory) {
        qCWarning(GRINMARK_CORE) << "Invalid plugin factory for" << plugin.fileName();
        return nullptr;
    }
    return createProvider(factory, plugin.fileName());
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
    return createProvider(factory, service->library());
}

GrinmarkProvider *GrinmarkPrivate::provider(const GrinmarkTheme &theme)
{
    return theme.d->provider;
}

// The returned theme's private data takes ownership of the provider, so callers must not delete it
// or wrap it a second time.
GrinmarkTheme GrinmarkPrivate::ownedTheme(GrinmarkProvider *provider)
{
    GrinmarkTheme theme(provider);
    theme.d->m_owner.reset(provider);
    return theme;
}

GrinmarkTheme GrinmarkPrivate::registerProvider(const QString &name, const QString &path, GrinmarkProvider *provider)
{
    // Set before loadTheme() so that the provider knows the size while it loads. A default QSize
    // is invalid and leaves the provider's own setting untouched.
    if (m_preferredSize.isValid())
        provider->setPreferredEmoticonSize(m_preferredSize);
    GrinmarkTheme theme = ownedTheme(provider);
    // a theme whose file fails to parse is still served, with whatever was loaded
    const bool loaded = provider->loadTheme(path);
    if (loaded)
        qCDebug(GRINMARK_CORE) << "Loaded the theme" << name << "from" << path;
    else
        qCDebug(GRINMARK_CORE) << "Serving the theme" << name << "though" << path << "did not load";
    // On a reload this replaces the earlier entry of the same name.
    m_themes.insert(name, theme);
    // Needed on reloads too: QFileSystemWatcher drops a file that was removed or renamed, as
    // happens when an editor saves by replacing it. Adding a path that is still watched changes
    // nothing.
    m_fileWatcher.addPath(path);
    return theme;
}

// Does not consult the cache, which is what lets changeTheme() use it for reloading. For the name
// "Foo" and a plug-in whose file name is "a.xml", it looks for "emoticons/Foo/a.xml". A plug-in
// whose file is absent, or whose provider cannot be created, is passed over for the next one. A
// null theme is returned, and nothing is cached, when all candidates fail.
GrinmarkTheme GrinmarkPrivate::loadTheme(const QString &name)
{
    const QString prefix = QLatin1String("emoticons/") + name + QLatin1Char('/');
    const auto locate = [&prefix](const QString &fileName) {
        return GrinmarkPaths::locate(prefix + fileName);
    };
    // every plug-in before any legacy service, whatever their priorities
    for (const VxPluginMetaData &plugin : qAsConst(m_plugins)) {
        const QString path = locate(plugin.rawData().value(GrinmarkPlugins::fileNameKey()).toString());
        if (path.isEmpty())
            continue;
        if (GrinmarkProvider *provider = loadProvider(plugin))
            return registerProvider(name, path, provider);
    }
    for (const VxService::Ptr &service : qAsConst(m_oldStylePlugins)) {
        const QString path = locate(service->property(GrinmarkPlugins::fileNameKey()).toString());
        if (path.isEmpty())
            continue;
        if (GrinmarkProvider *provider = loadProvider(service))
            return registerProvider(name, path, provider);
    }
    qCDebug(GRINMARK_CORE) << "No provider finds the theme" << name << "below" << GrinmarkPaths::dataDirs();
    return GrinmarkTheme();
}

void GrinmarkPrivate::changeTheme(const QString &path)
{
    // The theme name is the directory holding the file: ".../emoticons/Foo/a.xml" gives "Foo".
    const QString name = QFileInfo(path).dir().dirName();
    // If no provider can be loaded any more, the old theme stays cached and no signal is sent.
    if (m_themes.contains(name) && !loadTheme(name).isNull())
        Q_EMIT q->themeReloaded(name);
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
    // Passing this as context ends the connection with the object, so the lambda cannot run on a
    // destroyed Grinmark.
    connect(&d->m_fileWatcher, &QFileSystemWatcher::fileChanged, this,
            [this](const QString &path) { d->changeTheme(path); });
}

Grinmark::~Grinmark() = default;

GrinmarkTheme Grinmark::theme() const
{
    return theme(currentThemeName());
}

// Although const, a miss fills the cache and the watch list through d. The name is checked only on
// a miss, because cached names passed that check when they were first loaded.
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
    const QStringList dirs = GrinmarkPaths::locateAll(QStringLiteral("emoticons"), QStandardPaths::LocateDirectory);
    // Names are sorted within each directory, not across the whole list.
    for (const QString &dir : dirs)
        names += QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    return names;
}

// Creates an empty theme for editing with the given service's provider. It is neither cached nor
// watched, so theme() will not return it from the cache. A null service, a refused name or a
// failed load gives a null theme.
GrinmarkTheme Grinmark::newTheme(const QString &name, const QSharedPointer<VxService> &service)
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

// Affects only themes loaded afterwards, including reloads; providers already in the cache keep
// their size.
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

// Only the name is passed on; the theme object itself is not stored.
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

// Unlike Grinmark::setTheme(), hands the result of the global setter back to the caller.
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
    // Clears the error of an earlier save, which would otherwise make this one look failed.
    provider->setProperty(GrinmarkShared::s_saveErrorProperty, QVariant());
    provider->saveTheme();
    // The outcome travels through the property: a provider reports failure by storing a non-empty
    // text there, and an unset property converts to an empty string, which counts as success.
    return provider->property(GrinmarkShared::s_saveErrorProperty).toString().isEmpty();
}
