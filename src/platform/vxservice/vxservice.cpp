/*
 * Builds service descriptions from two sources, .desktop files and plug-in metadata, into the same
 * private record. Each factory function creates an empty service, fills its fields and returns it
 * shared; the class offers no setters, so a service does not change afterwards. Well-known keys go
 * to fields of their own, and the rest is kept as properties. The desktop reader yields strings
 * only, while JSON values keep their types.
 */
#include "vxservice.h"
#include "vxservice_debug.h"

#include "vxpluginmetadata.h"

#include "latin1literal.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QVariantMap>

static constexpr QLatin1String s_desktopGroup = latin1Literal("Desktop Entry");
static constexpr QLatin1String s_serviceTypesKey = latin1Literal("X-VX-ServiceTypes");
static constexpr QLatin1String s_libraryKey = latin1Literal("X-VX-Library");
static constexpr QLatin1String s_nameKey = latin1Literal("Name");
static constexpr QLatin1String s_pluginKey = latin1Literal("VxPlugin");
static constexpr QLatin1String s_pluginServiceTypesKey = latin1Literal("ServiceTypes");

class VxServicePrivate
{
public:
    QString m_name;
    QString m_library;
    QStringList m_serviceTypes;
    QString m_entryPath;
    QVariantMap m_properties;
};

// Blanks around items and empty items are dropped: "a, ,b," gives "a" and "b".
static QStringList splitList(const QString &value)
{
    QStringList items;
    const QStringList parts = value.split(QLatin1Char(','));
    for (const QString &part : parts) {
        const QString item = part.trimmed();
        if (!item.isEmpty())
            items << item;
    }
    return items;
}

VxService::VxService()
    : d(new VxServicePrivate)
{
}

VxService::~VxService() = default;

QString VxService::name() const
{
    return d->m_name;
}

QString VxService::library() const
{
    return d->m_library;
}

QStringList VxService::serviceTypes() const
{
    return d->m_serviceTypes;
}

QString VxService::entryPath() const
{
    return d->m_entryPath;
}

QVariant VxService::property(const QString &name) const
{
    return d->m_properties.value(name);
}

VxService::Ptr VxService::fromDesktopFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(VXSERVICE) << "Could not read" << path << file.errorString();
        return Ptr();
    }
    const QString text = QString::fromUtf8(file.readAll());

    // The constructor is private, so the object is made here with new; QSharedPointer::create
    // could not reach it.
    Ptr service(new VxService);
    service->d->m_entryPath = path;
    bool inEntry = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        // Trimming also removes the carriage return that files with Windows line ends leave after
        // the split.
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Cuts off both brackets: "[Desktop Entry]" has 15 characters, and the 13 from
            // position 1 are compared. Any other group header switches reading off until the
            // wanted group comes again.
            inEntry = line.midRef(1, line.size() - 2) == s_desktopGroup;
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Covers a line without "=" (-1) and one with an empty key (0).
        if (!inEntry || eq <= 0)
            continue;
        // Only the first "=" separates, so "Exec=run a=b" keeps "run a=b" as its value. When a key
        // is repeated, the last line wins.
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == s_serviceTypesKey)
            service->d->m_serviceTypes = splitList(value);
        else if (key == s_libraryKey)
            service->d->m_library = value;
        else if (key == s_nameKey)
            service->d->m_name = value;
        else
            service->d->m_properties.insert(key, value);
    }
    return service;
}

VxService::Ptr VxService::fromPluginMetaData(const VxPluginMetaData &metaData)
{
    if (!metaData.isValid()) {
        qCWarning(VXSERVICE) << "No plug-in metadata in" << metaData.fileName();
        return Ptr();
    }
    const QJsonObject raw = metaData.rawData();

    Ptr service(new VxService);
    service->d->m_library = metaData.fileName();
    service->d->m_entryPath = metaData.fileName();
    const QJsonValue types = raw.value(s_pluginKey).toObject().value(s_pluginServiceTypesKey);
    // Accepts a comma-separated string or a JSON array; a missing entry gives an empty list.
    service->d->m_serviceTypes = types.isString() ? splitList(types.toString())
                                                  : types.toVariant().toStringList();
    for (auto it = raw.constBegin(); it != raw.constEnd(); ++it) {
        // Only the object holding the service types is left out. The name, unlike in a desktop
        // file, stays available as a property too.
        if (it.key() != s_pluginKey)
            service->d->m_properties.insert(it.key(), it.value().toVariant());
    }
    service->d->m_name = raw.value(s_nameKey).toString();
    // A missing name, or one that is not a string, falls back to the library's base name, so the
    // service can still be told apart.
    if (service->d->m_name.isEmpty())
        service->d->m_name = metaData.pluginId();
    return service;
}
