#include "grinmarkglobal_p.h"
#include "grinmark_debug.h"

#include "latin1literal.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <vxconfiggroup.h>
#include <vxsharedconfig.h>

static constexpr QLatin1String s_dbusPath = latin1Literal("/Grinmark");
static constexpr QLatin1String s_dbusInterface = latin1Literal("org.grinmark.Emoticons");
static constexpr QLatin1String s_themeChangedSignal = latin1Literal("emoticonsThemeChanged");
static constexpr QLatin1String s_parseModeChangedSignal = latin1Literal("emoticonsParseModeChanged");
static constexpr QLatin1String s_configGroup = latin1Literal("Emoticons");
static constexpr QLatin1String s_themeKey = latin1Literal("emoticonsTheme");
static constexpr QLatin1String s_parseModeKey = latin1Literal("parseMode");
// the longest file name that Linux file systems take
static const int s_maxThemeNameBytes = 255;

Q_GLOBAL_STATIC(GrinmarkGlobal, s_global)

static VxConfigGroup emoticonsGroup()
{
    return VxSharedConfig::openConfig(QString(), VxSharedConfig::FullConfig, QStandardPaths::GenericConfigLocation)
        ->group(s_configGroup);
}

static void broadcast(QLatin1String signal, const QVariant &argument)
{
    QDBusMessage message = QDBusMessage::createSignal(s_dbusPath, s_dbusInterface, signal);
    message << argument;
    if (!QDBusConnection::sessionBus().send(message))
        qCWarning(GRINMARK_CORE) << "Error sending dbus signal" << signal.data();
}

// Stores one key; the others learn of it only when it is stored.
static bool store(QLatin1String key, const QString &value)
{
    VxConfigGroup config = emoticonsGroup();
    config.writeEntry(key, value, VxConfigGroup::Persistent | VxConfigGroup::Global);
    if (config.sync())
        return true;
    qCWarning(GRINMARK_CORE) << "Could not store" << key << "in" << config.config()->globalsFilePath()
                             << "- not telling the other programs";
    return false;
}

GrinmarkGlobal *GrinmarkGlobal::self()
{
    return s_global();
}

bool GrinmarkGlobal::isValidThemeName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        // every code unit takes at least one byte in UTF-8: most names need no conversion
        && name.size() <= s_maxThemeNameBytes && name.toUtf8().size() <= s_maxThemeNameBytes;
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

bool GrinmarkGlobal::setThemeName(const QString &name)
{
    m_themeName = name;
    if (!store(s_themeKey, name))
        return false;
    broadcast(s_themeChangedSignal, name);
    return true;
}

bool GrinmarkGlobal::setParseMode(GrinmarkTheme::ParseMode mode)
{
    m_parseMode = mode;
    if (!store(s_parseModeKey, QString::number(int(mode))))
        return false;
    broadcast(s_parseModeChangedSignal, int(mode));
    return true;
}

void GrinmarkGlobal::slotEmoticonsThemeChanged(const QString &name)
{
    // Any program on the bus can send this: a name the manager would refuse is
    // dropped here once, instead of being held and refused at every theme() call.
    if (!isValidThemeName(name)) {
        qCWarning(GRINMARK_CORE) << "Ignoring a broadcast theme name of" << name.size() << "characters"
                                 << "that is not a theme name";
        return;
    }
    m_themeName = name;
}

void GrinmarkGlobal::slotEmoticonsParseModeChanged(int mode)
{
    m_parseMode = GrinmarkTheme::ParseMode(mode);
}
