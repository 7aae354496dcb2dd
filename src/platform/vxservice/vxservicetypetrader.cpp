/*
 * Answers service queries by turning the constraint text into a predicate and testing it on
 * services read from .desktop files. An unsupported constraint ends the query before a directory
 * is read. Directories are visited in order of precedence, and the first readable file of a name
 * decides for that name. The single shared instance keeps no results between calls.
 */
#include "vxservicetypetrader.h"
#include "vxservice_debug.h"

#include "latin1literal.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <functional>

static constexpr QLatin1String s_servicesDir = latin1Literal("vxservices");

using Predicate = std::function<bool(const VxService &)>;

// An empty predicate means the constraint is not understood.
static Predicate parseConstraint(const QString &constraint)
{
    QString text = constraint.trimmed();
    if (text.isEmpty())
        return [](const VxService &) { return true; };
    // "((exist Name))" is peeled to "exist Name". "(exist A) and (exist B)" also loses its outer
    // characters, but the rest then fails the pattern below and is unsupported. So is "()",
    // because emptiness was tested before the peeling.
    while (text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')')))
        text = text.mid(1, text.size() - 2).trimmed();

    static const QRegularExpression s_exist(QStringLiteral("^exist\\s+([^\\s()]+)$"));
    const QRegularExpressionMatch match = s_exist.match(text);
    if (!match.hasMatch())
        return Predicate();
    const QString key = match.captured(1);
    if (key == QLatin1String("Library"))
        return [](const VxService &service) { return !service.library().isEmpty(); };
    if (key == QLatin1String("Name"))
        return [](const VxService &service) { return !service.name().isEmpty(); };
    // The key is captured by value because the predicate outlives this function.
    return [key](const VxService &service) { return service.property(key).isValid(); };
}

VxServiceTypeTrader *VxServiceTypeTrader::self()
{
    static VxServiceTypeTrader s_self;
    return &s_self;
}

QList<VxService::Ptr> VxServiceTypeTrader::query(const QString &serviceType,
                                                 const QString &constraint) const
{
    const Predicate accept = parseConstraint(constraint);
    if (!accept) {
        qCWarning(VXSERVICE) << "Unsupported constraint" << constraint;
        return {};
    }

    QList<VxService::Ptr> services;
    QSet<QString> seen;
    // The user's directory comes first.
    const QStringList dirs = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                       s_servicesDir, QStandardPaths::LocateDirectory);
    for (const QString &dir : dirs) {
        const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*.desktop")},
                                                            QDir::Files, QDir::Name);
        for (const QFileInfo &file : files) {
            if (seen.contains(file.fileName()))
                continue;
            const VxService::Ptr service = VxService::fromDesktopFile(file.absoluteFilePath());
            // An unreadable file hides nothing: a copy further down may still serve.
            if (!service)
                continue;
            // The name is taken before type and constraint are tested, so a user's a.desktop of
            // another type still hides the system's a.desktop.
            seen.insert(file.fileName());
            if (service->serviceTypes().contains(serviceType) && accept(*service)) {
                qCDebug(VXSERVICE) << "Offering" << service->entryPath() << "for" << serviceType;
                services.append(service);
            }
        }
    }
    return services;
}
