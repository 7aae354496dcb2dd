/*
 * Checks where the theme name and parse mode are stored, which file wins when they are read, and
 * how a change reaches other processes as a D-Bus signal. The first step points the XDG
 * directories into a temporary home, so the files named vxglobals that the tests write and remove
 * are private to the run. The slots run in the order they are declared and share those files, so
 * what one test leaves behind is the start of the next. A helper program run by probe() plays the
 * other process, and a receiver object or the library itself in this process takes the signals.
 */
#include "testhelpers.h"

#include <grinmark.h>
#include <grinmarkinternal_p.h>

#include <vxconfiggroup.h>
#include <vxsharedconfig.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using GrinmarkTesting::readFile;
using GrinmarkTesting::writeFile;

// Keeps the payloads in order of arrival instead of just the last one, so that a test can also see
// a signal that should not have come before the expected one.
class ModeReceiver : public QObject
{
    Q_OBJECT
public:
    QList<int> m_modes;
    QStringList m_themes;
public Q_SLOTS:
    void changed(int mode) { m_modes.append(mode); }
    void themeChanged(const QString &name) { m_themes.append(name); }
};

// Puts a theme name on the bus without passing through the library, so names that a well-behaved
// sender would hold back can be sent too. A successful send means that the message was queued, not
// that it was received, hence the QTRY_COMPARE in the callers.
static void sendThemeChanged(const QString &name)
{
    QDBusMessage message = QDBusMessage::createSignal(QStringLiteral("/Grinmark"), QStringLiteral("org.grinmark.Emoticons"),
                                                      QStringLiteral("emoticonsThemeChanged"));
    message << name;
    QVERIFY(QDBusConnection::sessionBus().send(message));
}

class tst_GrinmarkSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void defaults();
    void cascade();
    void laterProcessReadsTheWrite();
    void runningProcessTakesTheBroadcast();
    void parseModeStoredAndBroadcast();
    void noSessionBus();
    void hostileBroadcastIgnored_data();
    void hostileBroadcastIgnored();
    void unstoredChangeNotBroadcast();
    void concurrentWritersBothLand();

private:
    QStringList probe(const QStringList &args, QProcessEnvironment env = QProcessEnvironment::systemEnvironment(),
                      QByteArray *errors = nullptr);
    QTemporaryDir m_home;
    QString m_userGlobals;
    QString m_systemGlobals;
};

void tst_GrinmarkSettings::initTestCase()
{
    QVERIFY2(m_home.isValid(), qPrintable(m_home.errorString()));
    GrinmarkTesting::XdgDirs dirs;
    // The first system directory gets no vxglobals in these tests, the second does, so the cascade
    // has to look past a directory without the file.
    dirs.configDirs = QStringList{QStringLiteral("system1"), QStringLiteral("system2")};
    GrinmarkTesting::setXdgDirs(m_home, dirs);
    m_userGlobals = m_home.filePath(QStringLiteral("config/vxglobals"));
    m_systemGlobals = m_home.filePath(QStringLiteral("system2/vxglobals"));
    // A failure here stops the whole run at once instead of letting the broadcast tests time out
    // one after another.
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the tests need a session bus");
}

// Runs the helper to its end and returns its output lines: the theme name at index 0, the parse
// mode at index 1. A failed run is just a warning here; the caller's comparison then fails on the
// missing lines, or on the default value that value() gives.
QStringList tst_GrinmarkSettings::probe(const QStringList &args, QProcessEnvironment env, QByteArray *errors)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(SETTINGSPROBE), args);
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        qWarning() << "settingsprobe" << args << "failed:" << process.readAllStandardError();
    if (errors)
        *errors = process.readAllStandardError();
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Must stay the first test after the setup: it expects the built-in values, which show as long as
// no configuration file has been written.
void tst_GrinmarkSettings::defaults()
{
    QCOMPARE(probe({QStringLiteral("get")}), QStringList({QStringLiteral("Pellow"), QStringLiteral("2")}));
}

void tst_GrinmarkSettings::cascade()
{
    QVERIFY(writeFile(m_systemGlobals, "[Emoticons]\nemoticonsTheme=Corporate\nparseMode=5\n"));
    QCOMPARE(probe({QStringLiteral("get")}), QStringList({QStringLiteral("Corporate"), QStringLiteral("5")}));

    // the user's own value wins, key by key
    QVERIFY(writeFile(m_userGlobals, "[Other]\nkey=value\n[Emoticons]\nemoticonsTheme=Mine\n"));
    // The theme comes from the user's file, while parseMode, which that file lacks, still comes
    // from the system's: Mine with 5.
    QCOMPARE(probe({QStringLiteral("get")}), QStringList({QStringLiteral("Mine"), QStringLiteral("5")}));

    // A key that is present but not a number hides the system's 5 and reads as 0. The theme, now
    // absent from the user's file, falls back to Corporate.
    QVERIFY(writeFile(m_userGlobals, "[Emoticons]\nparseMode=not a number\n"));
    QCOMPARE(probe({QStringLiteral("get")}), QStringList({QStringLiteral("Corporate"), QStringLiteral("0")}));
    QFile::remove(m_systemGlobals);
    QFile::remove(m_userGlobals);
}

void tst_GrinmarkSettings::laterProcessReadsTheWrite()
{
    QVERIFY(writeFile(m_userGlobals, "# kept\n[Other]\nkey=value\n"));
    Grinmark::setTheme(QStringLiteral("Written Here"));
    QCOMPARE(Grinmark::currentThemeName(), QStringLiteral("Written Here"));
    // The helper starts after the change was broadcast, so it can know the name from the file
    // alone.
    QCOMPARE(probe({QStringLiteral("get")}).value(0), QStringLiteral("Written Here"));

    // Storing a theme must rewrite its own key and leave foreign groups and the leading comment
    // alone.
    const VxConfigGroup other = VxSharedConfig::openConfig(QStringLiteral("vxglobals"))->group(QStringLiteral("Other"));
    QCOMPARE(other.readEntry(QStringLiteral("key"), QString()), QStringLiteral("value"));
    QVERIFY(readFile(m_userGlobals).startsWith("# kept\n"));
    // nothing of ours lands in the application's own file
    QVERIFY(!QFile::exists(m_home.filePath(QStringLiteral("config/tst_grinmarksettingsrc"))));
}

void tst_GrinmarkSettings::runningProcessTakesTheBroadcast()
{
    QProcess watcher;
    watcher.start(QStringLiteral(SETTINGSPROBE), {QStringLiteral("watch")});
    // Without waiting for "ready" the theme could be set before the helper listens, and the signal
    // would be lost.
    QVERIFY(watcher.waitForReadyRead(20000));
    QCOMPARE(watcher.readLine(), QByteArray("ready\n"));

    Grinmark::setTheme(QStringLiteral("Broadcast"));
    QVERIFY(watcher.waitForFinished(20000));
    QCOMPARE(watcher.exitCode(), 0);
    QCOMPARE(watcher.readAllStandardOutput().split('\n').value(0), QByteArray("Broadcast"));
}

void tst_GrinmarkSettings::parseModeStoredAndBroadcast()
{
    ModeReceiver receiver;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.connect(QString(), QStringLiteral("/Grinmark"), QStringLiteral("org.grinmark.Emoticons"),
                        QStringLiteral("emoticonsParseModeChanged"), &receiver, SLOT(changed(int))));
    // A blocking call to the bus daemon. The subscription above went out earlier on the same
    // connection, so it has been handled when the reply arrives and the signal below cannot slip
    // past it.
    bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));

    Grinmark::setParseMode(GrinmarkTheme::StrictParse | GrinmarkTheme::SkipHTML);
    QCOMPARE(int(Grinmark::parseMode()), 5);
    QTRY_COMPARE(receiver.m_modes, QList<int>{5});
    QCOMPARE(probe({QStringLiteral("get")}).value(1), QStringLiteral("5"));
    const VxConfigGroup group = VxSharedConfig::openConfig(QStringLiteral("vxglobals"))->group(QStringLiteral("Emoticons"));
    QCOMPARE(group.readEntry(QStringLiteral("parseMode"), QString()), QStringLiteral("5"));
}

// The unusable bus address goes to the child processes alone. Each change must still be stored,
// which a second probe with the normal environment confirms, and the lost broadcast must leave one
// line on standard error.
void tst_GrinmarkSettings::noSessionBus()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    QByteArray errors;
    QCOMPARE(probe({QStringLiteral("set-theme"), QStringLiteral("Offline")}, env, &errors).value(0),
             QStringLiteral("Offline"));
    const QList<QByteArray> lines = errors.trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.at(0).endsWith("Error sending dbus signal emoticonsThemeChanged"), errors.constData());
    QCOMPARE(probe({QStringLiteral("get")}).value(0), QStringLiteral("Offline"));

    QCOMPARE(probe({QStringLiteral("set-mode"), QStringLiteral("1")}, env, &errors).value(1), QStringLiteral("1"));
    QVERIFY2(errors.trimmed().endsWith("Error sending dbus signal emoticonsParseModeChanged"), errors.constData());
    QCOMPARE(probe({QStringLiteral("get")}).value(1), QStringLiteral("1"));
}

void tst_GrinmarkSettings::hostileBroadcastIgnored_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("taken");
    // The limit counts UTF-8 bytes, not characters: 85 times the three-byte U+20AC is 255 and
    // passes, 128 times the two-byte U+00E9 is 256 and does not.
    QTest::newRow("255 bytes") << QString(85, QChar(0x20ac)) << true;
    QTest::newRow("256 bytes") << QString(128, QChar(0xe9)) << false;
    QTest::newRow("a million characters") << QString(1000000, QLatin1Char('x')) << false;
    QTest::newRow("a path") << QStringLiteral("../../etc") << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_GrinmarkSettings::hostileBroadcastIgnored()
{
    QFETCH(QString, name);
    QFETCH(bool, taken);
    Grinmark::currentThemeName(); // subscribes
    // Taking this name proves that the subscription works, so a name ignored later was refused and
    // not just missed.
    sendThemeChanged(QStringLiteral("Before"));
    QTRY_COMPARE(Grinmark::currentThemeName(), QStringLiteral("Before"));

    if (taken) {
        sendThemeChanged(name);
        QTRY_COMPARE(Grinmark::currentThemeName(), name);
        return;
    }
    // An expected message that does not appear fails the test, so this also requires the refusal
    // to be reported.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Ignoring a broadcast theme name")));
    sendThemeChanged(name);
    // one sender's signals arrive in order: once this one is taken, the other was refused
    sendThemeChanged(QStringLiteral("After"));
    QTRY_COMPARE(Grinmark::currentThemeName(), QStringLiteral("After"));
}

void tst_GrinmarkSettings::unstoredChangeNotBroadcast()
{
    ModeReceiver receiver;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.connect(QString(), QStringLiteral("/Grinmark"), QStringLiteral("org.grinmark.Emoticons"),
                        QStringLiteral("emoticonsThemeChanged"), &receiver, SLOT(themeChanged(QString))));
    QFile::remove(m_userGlobals);
    QVERIFY(QDir().mkpath(m_userGlobals)); // a directory where the file should be
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not (read|write)")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not store \"emoticonsTheme\"")));
    QVERIFY(!GrinmarkInternal::setTheme(QStringLiteral("Unstored")));
    // With the directory gone the same call can store again, which shows that the earlier false
    // came from the failed write.
    QVERIFY(QDir(m_userGlobals).removeRecursively());
    QVERIFY(GrinmarkInternal::setTheme(QStringLiteral("Stored")));
    // Had "Unstored" been broadcast, it would stand before "Stored" in the list.
    QTRY_COMPARE(receiver.m_themes, QStringList{QStringLiteral("Stored")});
}

// Two processes change different keys of one file at the same time, and neither may write back a
// stale copy of the other's key. The timing differs from run to run, so several rounds are made.
void tst_GrinmarkSettings::concurrentWritersBothLand()
{
    for (int round = 0; round < 5; ++round) {
        QVERIFY(writeFile(m_userGlobals, "# kept\n[Other]\nkey=value\n"));
        QProcess theme;
        QProcess mode;
        theme.start(QStringLiteral(SETTINGSPROBE), {QStringLiteral("set-theme"), QStringLiteral("Round%1").arg(round)});
        mode.start(QStringLiteral(SETTINGSPROBE), {QStringLiteral("set-mode"), QString::number(round)});
        QVERIFY(theme.waitForFinished(20000) && mode.waitForFinished(20000));
        QVERIFY2(theme.exitCode() == 0, theme.readAllStandardError().constData());
        QVERIFY2(mode.exitCode() == 0, mode.readAllStandardError().constData());

        const VxSharedConfig::Ptr config = VxSharedConfig::openConfig(QStringLiteral("vxglobals"));
        const VxConfigGroup group = config->group(QStringLiteral("Emoticons"));
        QCOMPARE(group.readEntry(QStringLiteral("emoticonsTheme"), QString()), QStringLiteral("Round%1").arg(round));
        // The fallback of -1 is never a round number, so a lost key cannot pass for the 0 of the
        // first round.
        QCOMPARE(group.readEntry(QStringLiteral("parseMode"), -1), round);
        QCOMPARE(config->group(QStringLiteral("Other")).readEntry(QStringLiteral("key"), QString()), QStringLiteral("value"));
        QVERIFY(readFile(m_userGlobals).startsWith("# kept\n"));
    }
}

// D-Bus delivery needs an event loop but no display. The moc output is included below because the
// classes with Q_OBJECT are defined in this source file.
QTEST_GUILESS_MAIN(tst_GrinmarkSettings)
#include "tst_grinmarksettings.moc"
