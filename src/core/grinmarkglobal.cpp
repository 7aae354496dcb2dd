#include "grinmarkglobal_p.h"
#include "grinmark_debug.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <vxconfiggroup.h>
#include <vxsharedconfig.h>

static const QString s_dbusPath = QStringLiteral("/Grinmark");
static const QString s_dbusInterface = QStringLiteral("org.grinmark.Emoticons");
static const QString s_themeChangedSignal = QStringLiteral("emoticonsThemeChanged");
static const QString s_parseModeChangedSignal = QStringLiteral("emoticonsParseModeChanged");
static const QString s_configGroup = QStringLiteral("Emoticons");
static const QString s_themeKey = QStringLiteral("emoticonsTheme");
static const QString s_parseModeKey = QStringLiteral("parseMode");

static VxConfigGroup emoticonsGroup()
{
    return VxSharedConfig::openConfig(QString(), VxSharedConfig::FullConfig, QStandardPaths::GenericConfigLocation)
        ->group(s_configGroup);
}

static void broadcast(const QString &signal, const QVariant &argument)
{
    QDBusMessage message = QDBusMessage::createSignal(s_dbusPath, s_dbusInterface, signal);
    message << argument;
    if (!QDBusConnection::sessionBus().send(message))
        qCWarning(GRINMARK_CORE) << "Error sending dbus signal" << signal.toLatin1().constData();
}

GrinmarkGlobal::GrinmarkGlobal()
    : m_parseMode(GrinmarkTheme::DefaultParse)
{
    const VxConfigGroup config = emoticonsGroup();
    m_themeName = config.readEntry(s_themeKey, QStringLiteral("Pellow"));
    m_parseMode = GrinmarkTheme::ParseMode(config.readEntry(s_parseModeKey, int(GrinmarkTheme::RelaxedParse)));

    // The sender sees its own broadcast too; that sets the same value again.
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(QString(), s_dbusPath, s_dbusInterface, s_themeChangedSignal, this,
                SLOT(slotEmoticonsThemeChanged(QString)));
    bus.connect(QString(), s_dbusPath, s_dbusInterface, s_parseModeChangedSignal, this,
                SLOT(slotEmoticonsParseModeChanged(int)));
}

void GrinmarkGlobal::setThemeName(const QString &name)
{
    m_themeName = name;
    VxConfigGroup config = emoticonsGroup();
    config.writeEntry(s_themeKey, name, VxConfigGroup::Persistent | VxConfigGroup::Global);
    config.sync();
    broadcast(s_themeChangedSignal, name);
}

void GrinmarkGlobal::setParseMode(GrinmarkTheme::ParseMode mode)
{
    m_parseMode = mode;
    VxConfigGroup config = emoticonsGroup();
    config.writeEntry(s_parseModeKey, int(mode), VxConfigGroup::Persistent | VxConfigGroup::Global);
    config.sync();
    broadcast(s_parseModeChangedSignal, int(mode));
}

void GrinmarkGlobal::slotEmoticonsThemeChanged(const QString &name)
{
    m_themeName = name;
}

void GrinmarkGlobal::slotEmoticonsParseModeChanged(int mode)
{
    m_parseMode = GrinmarkTheme::ParseMode(mode);
}
