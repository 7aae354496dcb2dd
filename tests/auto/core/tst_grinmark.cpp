/*
 * Runs the theme manager against a temporary home with a user's and a system's data directory,
 * test plug-ins and legacy service files. The tests write theme files there, ask a new Grinmark
 * for the theme and see from file name, path or map which provider answered. The home and the
 * current theme are shared and the functions run in the order of their declaration, so each uses
 * theme names of its own; themeList() even empties both theme directories. Warnings are collected
 * on the side, so that a test can count them.
 */
#include "testhelpers.h"

#include <grinmark.h>

#include <vxpluginloader.h>
#include <vxpluginmetadata.h>
#include <vxservice.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using GrinmarkTesting::writeFile;

// Filled by collectWarnings() and emptied by init(), so a count covers one test function or one
// data row.
static QStringList s_warnings;
// Qt Test's own handler, to which collectWarnings() passes the messages on.
static QtMessageHandler s_previousHandler = nullptr;

// The system's data directories: the test's own, and the bundled theme's where a test asks.
static GrinmarkTesting::XdgDirs xdgDirs(bool withPellow = false)
{
    GrinmarkTesting::XdgDirs dirs;
    dirs.dataDirs = QStringList{QStringLiteral("system")};
    if (withPellow)
        dirs.dataDirs << QStringLiteral(PELLOW_SHARE);
    return dirs;
}

// Warnings are stored and every message is passed on, so they still show in the test's log.
static void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg)
        s_warnings << message;
    s_previousHandler(type, context, message);
}

class tst_Grinmark : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void formatBeatsLocation();
    void userBeatsSystemInOneFormat();
    void sharedHandlesSeparateManagers();
    void unknownThemeIsNotRemembered();
    void reloadAfterChange();
    void themeList();
    void preferredSize();
    void pluginOrder();
    void invalidFactory();
    void wrongTypeDeleted();
    void unparsableThemeServedAndCached();
    void refusedNames_data();
    void refusedNames();
    void newTheme();
    void pellowByDefault();

private:
    // The user's directory for a theme. A file written here competes with one of the same theme
    // below systemDir().
    QString userDir(const QString &theme) const { return m_home.filePath(QStringLiteral("data/emoticons/") + theme); }
    QString systemDir(const QString &theme) const
    {
        return m_home.filePath(QStringLiteral("system/emoticons/") + theme);
    }
    static QByteArray nativeTheme(const QString &text, const QString &picture);
    static int created(const char *plugin);
    QTemporaryDir m_home;
};

void tst_Grinmark::initTestCase()
{
    QVERIFY2(m_home.isValid(), qPrintable(m_home.errorString()));
    GrinmarkTesting::setXdgDirs(m_home, xdgDirs());
    // The manager looks for plug-ins below the library paths, so this has to come before the first
    // theme is requested.
    QCoreApplication::addLibraryPath(QStringLiteral(TEST_PLUGIN_ROOT));

    // one legacy provider, and one whose library is gone
    const QString services = m_home.filePath(QStringLiteral("data/vxservices/"));
    // The only source for legacy.def in these tests. Its priority of 5 is far below that of the
    // next service, which pluginOrder() makes use of.
    QVERIFY(writeFile(services + QStringLiteral("legacy.desktop"),
                      "[Desktop Entry]\nName=Legacy\nX-VX-ServiceTypes=Grinmark\nX-VX-Library=" TEST_LEGACY_DIR
                      "/facetpack_testlegacy.so\nX-ORMEL-EmoticonsFileName=legacy.def\nX-ORMEL-Priority=5\n"));
    // The same library under a second file name. The priority of 100 is high on purpose: a plug-in
    // for shared.def must win all the same.
    QVERIFY(writeFile(services + QStringLiteral("legacyshared.desktop"),
                      "[Desktop Entry]\nName=Legacy shared\nX-VX-ServiceTypes=Grinmark\nX-VX-Library=" TEST_LEGACY_DIR
                      "/facetpack_testlegacy.so\nX-ORMEL-EmoticonsFileName=shared.def\nX-ORMEL-Priority=100\n"));
    // Names a library that does not exist, for the second half of invalidFactory().
    QVERIFY(writeFile(services + QStringLiteral("gone.desktop"),
                      "[Desktop Entry]\nName=Gone\nX-VX-ServiceTypes=Grinmark\nX-VX-Library=facetpack_gone\n"
                      "X-ORMEL-EmoticonsFileName=gone.def\n"));
    // Claims broken.def without naming a library. invalidFactory() expects exactly two warnings,
    // so this service must not add one of that kind.
    QVERIFY(writeFile(services + QStringLiteral("nolibrary.desktop"),
                      "[Desktop Entry]\nName=No library\nX-VX-ServiceTypes=Grinmark\nX-ORMEL-EmoticonsFileName=broken.def\n"));

    // Comes last, so the setup's own messages are not collected.
    s_previousHandler = qInstallMessageHandler(collectWarnings);
}

void tst_Grinmark::init()
{
    // Qt Test calls this before each test function and each row of data, which is why
    // refusedNames() can expect exactly one warning per name.
    s_warnings.clear();
}

// Builds a theme with one emoticon. The text is escaped, so "<3" may be passed as it is; the
// picture's name is not, and must hold no character special to XML.
QByteArray tst_Grinmark::nativeTheme(const QString &text, const QString &picture)
{
    return "<messaging-emoticon-map><emoticon file=\"" + picture.toUtf8() + "\"><string>" + text.toHtmlEscaped().toUtf8()
        + "</string></emoticon></messaging-emoticon-map>";
}

int tst_Grinmark::created(const char *plugin)
{
    // The test plug-ins run in this process and can count their objects in a property of the
    // application. A property never set reads as 0.
    return QCoreApplication::instance()->property(QByteArray(QByteArray("created ") + plugin).constData()).toInt();
}

void tst_Grinmark::formatBeatsLocation()
{
    const QByteArray native = nativeTheme(QStringLiteral(":)"), QStringLiteral("a.png"));
    const QByteArray xmpp = "<icondef><icon><text>:x</text><object mime=\"image/png\">a.png</object></icon></icondef>";
    // Three formats in one directory: only their rank can decide which file is used.
    QVERIFY(writeFile(userDir(QStringLiteral("Both")) + QStringLiteral("/emoticons.xml"), native));
    QVERIFY(writeFile(userDir(QStringLiteral("Both")) + QStringLiteral("/icondef.xml"), xmpp));
    QVERIFY(writeFile(userDir(QStringLiteral("Both")) + QStringLiteral("/ninth.def"), ":) a.png\n"));
    QVERIFY(writeFile(userDir(QStringLiteral("Split")) + QStringLiteral("/icondef.xml"), xmpp));
    QVERIFY(writeFile(systemDir(QStringLiteral("Split")) + QStringLiteral("/emoticons.xml"), native));

    // Compared as a difference, since the count belongs to the whole process and not to this
    // manager.
    const int ninthBefore = created("facetpack_testninth");
    Grinmark manager;
    const GrinmarkTheme both = manager.theme(QStringLiteral("Both"));
    QCOMPARE(both.fileName(), QStringLiteral("emoticons.xml"));
    // the lower formats' plug-ins are not even asked for a provider
    QCOMPARE(created("facetpack_testninth"), ninthBefore);

    // a user's icondef.xml does not shadow a system emoticons.xml
    const GrinmarkTheme split = manager.theme(QStringLiteral("Split"));
    // The format is decided before the place: the system's file wins although the user has a
    // directory of the same name.
    QCOMPARE(split.fileName(), QStringLiteral("emoticons.xml"));
    QCOMPARE(split.themePath(), systemDir(QStringLiteral("Split")));

    // and an icondef.xml, in turn, comes before an Emoticons.plist
    QVERIFY(writeFile(userDir(QStringLiteral("Pack")) + QStringLiteral("/Emoticons.plist"),
                      "<plist><dict><key>Emoticons</key><dict><key>a.png</key><dict><array><string>:a</string></array></dict>"
                      "</dict></dict></plist>"));
    // Alone in its directory the plist is found, so the next check shows a choice between two
    // formats and not a plist that cannot be loaded.
    QCOMPARE(manager.theme(QStringLiteral("Pack")).fileName(), QStringLiteral("Emoticons.plist"));
    QVERIFY(writeFile(userDir(QStringLiteral("Pack2")) + QStringLiteral("/Emoticons.plist"), "<plist/>"));
    QVERIFY(writeFile(userDir(QStringLiteral("Pack2")) + QStringLiteral("/icondef.xml"), xmpp));
    QCOMPARE(manager.theme(QStringLiteral("Pack2")).fileName(), QStringLiteral("icondef.xml"));

    // with only the lower format present, that one loads
    QVERIFY(writeFile(userDir(QStringLiteral("Icons")) + QStringLiteral("/icondef.xml"), xmpp));
    // This check reads the map and not just the file name, so the picture that the theme names is
    // really there.
    QVERIFY(QImage(4, 4, QImage::Format_ARGB32).save(userDir(QStringLiteral("Icons")) + QStringLiteral("/a.png")));
    const GrinmarkTheme icons = manager.theme(QStringLiteral("Icons"));
    QCOMPARE(icons.fileName(), QStringLiteral("icondef.xml"));
    QCOMPARE(icons.emoticonsMap().value(userDir(QStringLiteral("Icons")) + QStringLiteral("/a.png")), QStringList{QStringLiteral(":x")});
    QVERIFY(writeFile(userDir(QStringLiteral("Ninth")) + QStringLiteral("/ninth.def"), ":) a.png\n"));
    const GrinmarkTheme ninth = manager.theme(QStringLiteral("Ninth"));
    // The test plug-ins put their own name into the map under "plugin", which tells who loaded the
    // theme.
    QCOMPARE(ninth.emoticonsMap().value(QStringLiteral("plugin")), QStringList{QStringLiteral("facetpack_testninth")});
    // One more than before: the same plug-in that was left alone for "Both" is asked once here.
    QCOMPARE(created("facetpack_testninth"), ninthBefore + 1);
}

void tst_Grinmark::userBeatsSystemInOneFormat()
{
    // Same format in both places, different texts and pictures. With the format equal, the place
    // decides.
    QVERIFY(writeFile(userDir(QStringLiteral("Twin")) + QStringLiteral("/emoticons.xml"), nativeTheme(QStringLiteral(":u"), QStringLiteral("u.png"))));
    QVERIFY(writeFile(systemDir(QStringLiteral("Twin")) + QStringLiteral("/emoticons.xml"), nativeTheme(QStringLiteral(":s"), QStringLiteral("s.png"))));
    Grinmark manager;
    QCOMPARE(manager.theme(QStringLiteral("Twin")).themePath(), userDir(QStringLiteral("Twin")));
}

void tst_Grinmark::sharedHandlesSeparateManagers()
{
    QVERIFY(writeFile(userDir(QStringLiteral("Shared")) + QStringLiteral("/emoticons.xml"), nativeTheme(QStringLiteral(":)"), QStringLiteral("a.png"))));
    Grinmark one;
    Grinmark two;
    // Two requests to one manager and one to another, for the same file.
    GrinmarkTheme first = one.theme(QStringLiteral("Shared"));
    const GrinmarkTheme again = one.theme(QStringLiteral("Shared"));
    const GrinmarkTheme other = two.theme(QStringLiteral("Shared"));
    // Renaming one handle shows who shares its provider: again does, having come from the same
    // manager, while other keeps "Shared" because the second manager loaded its own.
    first.setThemeName(QStringLiteral("Renamed"));
    QCOMPARE(again.themeName(), QStringLiteral("Renamed"));
    QCOMPARE(other.themeName(), QStringLiteral("Shared"));
}

void tst_Grinmark::unknownThemeIsNotRemembered()
{
    Grinmark manager;
    // A missing theme is an ordinary answer: the result is null and no warning is given, unlike
    // for a refused name.
    QVERIFY(manager.theme(QStringLiteral("Later")).isNull());
    QVERIFY2(s_warnings.isEmpty(), qPrintable(s_warnings.join(QLatin1Char('\n'))));
    QVERIFY(writeFile(userDir(QStringLiteral("Later")) + QStringLiteral("/emoticons.xml"), nativeTheme(QStringLiteral(":)"), QStringLiteral("a.png"))));
    // The same manager finds the theme now, so the earlier null was not kept.
    QVERIFY(!manager.theme(QStringLiteral("Later")).isNull());

    Grinmark::setTheme(QStringLiteral("Not Installed"));
    // The name is stored even though nothing can be loaded for it; only asking for the theme shows
    // that it is missing.
    QCOMPARE(Grinmark::currentThemeName(), QStringLiteral("Not Installed"));
    QVERIFY(manager.theme().isNull());
    Grinmark::setTheme(QStringLiteral("Later"));
    QCOMPARE(manager.theme().themeName(), QStringLiteral("Later"));
}

void tst_Grinmark::reloadAfterChange()
{
    const QString dir = userDir(QStringLiteral("Live"));
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QDir().mkpath(dir);
    QVERIFY(picture.save(dir + QStringLiteral("/a.png")));
    QVERIFY(writeFile(dir + QStringLiteral("/emoticons.xml"), nativeTheme(QStringLiteral(":old"), QStringLiteral("a.png"))));

    Grinmark manager;
    // Loading the theme puts it into the manager's cache. The handle is kept to see what a reload
    // does to it.
    const GrinmarkTheme before = manager.theme(QStringLiteral("Live"));
    QCOMPARE(before.emoticonsMap().value(dir + QStringLiteral("/a.png")), QStringList{QStringLiteral(":old")});

    QVERIFY(writeFile(dir + QStringLiteral("/emoticons.xml"), nativeTheme(QStringLiteral(":new"), QStringLiteral("a.png"))));
    // The change is noticed through the event loop, so the check has to be repeated while events
    // run; a plain QCOMPARE could still see the cached theme.
    QTRY_COMPARE(manager.theme(QStringLiteral("Live")).emoticonsMap().value(dir + QStringLiteral("/a.png")),
                 QStringList{QStringLiteral(":new")});
    // A reload makes a new provider and leaves the old one alone, so a handle already given out
    // keeps its content.
    QCOMPARE(before.emoticonsMap().value(dir + QStringLiteral("/a.png")), QStringList{QStringLiteral(":old")});

    // replaced rather than rewritten: the watch follows the new file
    const QString replacement = dir + QStringLiteral("/replacement");
    QVERIFY(writeFile(replacement, nativeTheme(QStringLiteral(":newer"), QStringLiteral("a.png"))));
    // QFile::rename() does not overwrite, so the old file has to go first. For a moment the theme
    // has no file at all.
    QFile::remove(dir + QStringLiteral("/emoticons.xml"));
    QVERIFY(QFile::rename(replacement, dir + QStringLiteral("/emoticons.xml")));
    QTRY_COMPARE(manager.theme(QStringLiteral("Live")).emoticonsMap().value(dir + QStringLiteral("/a.png")),
                 QStringList{QStringLiteral(":newer")});
    // One more change after the replacement: a watch that ended with the removed file would leave
    // ":newer" in place until the check times out.
    QVERIFY(writeFile(dir + QStringLiteral("/emoticons.xml"), nativeTheme(QStringLiteral(":newest"), QStringLiteral("a.png"))));
    QTRY_COMPARE(manager.theme(QStringLiteral("Live")).emoticonsMap().value(dir + QStringLiteral("/a.png")),
                 QStringList{QStringLiteral(":newest")});
}

void tst_Grinmark::themeList()
{
    const QString user = m_home.filePath(QStringLiteral("data/emoticons"));
    const QString system = m_home.filePath(QStringLiteral("system/emoticons"));
    // Takes away the themes of the tests before, which would otherwise show up in the list. A
    // later test must not count on them.
    QDir(user).removeRecursively();
    QDir(system).removeRecursively();
    // A hidden directory, which must not be listed, and one without a theme file, which must be.
    for (const QString &dir : {QStringLiteral("b"), QStringLiteral("A"), QStringLiteral(".hidden"), QStringLiteral("Empty")})
        QVERIFY(QDir().mkpath(user + QLatin1Char('/') + dir));
    QVERIFY(writeFile(user + QStringLiteral("/not-a-dir"), "x"));
    QVERIFY(QDir().mkpath(system + QStringLiteral("/A")));
    QVERIFY(QDir().mkpath(system + QStringLiteral("/c")));
    // The user's directories come first, then the system's, each sorted by itself with capitals
    // before small letters. "A" exists in both and is listed twice.
    QCOMPARE(Grinmark::themeList(), QStringList({QStringLiteral("A"), QStringLiteral("Empty"), QStringLiteral("b"),
                                                 QStringLiteral("A"), QStringLiteral("c")}));
}

void tst_Grinmark::preferredSize()
{
    const QString dir = userDir(QStringLiteral("Sized"));
    QDir().mkpath(dir);
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(dir + QStringLiteral("/a.png")));
    QVERIFY(writeFile(dir + QStringLiteral("/emoticons.xml"), nativeTheme(QStringLiteral(":)"), QStringLiteral("a.png"))));
    // A second theme with the same 16x16 picture, not requested until the preferred size has
    // changed.
    QDir().mkpath(userDir(QStringLiteral("Sized2")));
    QVERIFY(QFile::copy(dir + QStringLiteral("/a.png"), userDir(QStringLiteral("Sized2")) + QStringLiteral("/a.png")));
    QVERIFY(writeFile(userDir(QStringLiteral("Sized2")) + QStringLiteral("/emoticons.xml"), nativeTheme(QStringLiteral(":)"), QStringLiteral("a.png"))));

    Grinmark manager;
    // The invalid size means that none was set, and pictures keep their own.
    QCOMPARE(manager.preferredEmoticonSize(), QSize(-1, -1));
    const QString own = manager.theme(QStringLiteral("Sized")).parseEmoticons(QStringLiteral(":)"), GrinmarkTheme::RelaxedParse);
    QVERIFY2(own.contains(QLatin1String("width=\"16\" height=\"16\"")), qPrintable(own));

    manager.setPreferredEmoticonSize(QSize(99, 77));
    QCOMPARE(manager.preferredEmoticonSize(), QSize(99, 77));
    // The cached theme still gives the very same HTML: a new preferred size does not reach themes
    // already loaded.
    QCOMPARE(manager.theme(QStringLiteral("Sized")).parseEmoticons(QStringLiteral(":)"), GrinmarkTheme::RelaxedParse), own);
    const QString later = manager.theme(QStringLiteral("Sized2")).parseEmoticons(QStringLiteral(":)"), GrinmarkTheme::RelaxedParse);
    // Requested for the first time after the change, this theme gets 99x77 although its picture is
    // 16x16.
    QVERIFY2(later.contains(QLatin1String("width=\"99\" height=\"77\"")), qPrintable(later));
}

void tst_Grinmark::pluginOrder()
{
    // shared.def is claimed by plug-ins and by the legacy service of priority 100.
    QVERIFY(writeFile(userDir(QStringLiteral("Ranked")) + QStringLiteral("/shared.def"), ":) a.png\n"));
    QVERIFY(writeFile(userDir(QStringLiteral("Old")) + QStringLiteral("/legacy.def"), ":) a.png\n"));
    Grinmark manager;
    // ranked beats unranked, and any plug-in beats a legacy service of higher priority
    QCOMPARE(manager.theme(QStringLiteral("Ranked")).emoticonsMap().value(QStringLiteral("plugin")),
             QStringList{QStringLiteral("facetpack_testranked")});
    // With no plug-in for legacy.def, the legacy service does get its turn.
    QCOMPARE(manager.theme(QStringLiteral("Old")).emoticonsMap().value(QStringLiteral("plugin")),
             QStringList{QStringLiteral("facetpack_testlegacy")});
}

void tst_Grinmark::invalidFactory()
{
    QVERIFY(writeFile(userDir(QStringLiteral("Broken")) + QStringLiteral("/broken.def"), ":) a.png\n"));
    QVERIFY(writeFile(userDir(QStringLiteral("Gone")) + QStringLiteral("/gone.def"), ":) a.png\n"));
    Grinmark manager;
    QVERIFY(manager.theme(QStringLiteral("Broken")).isNull());
    QVERIFY(manager.theme(QStringLiteral("Gone")).isNull());
    // Filtered, so that other warnings do not disturb the count. The order follows the two
    // requests above.
    const QStringList invalid = s_warnings.filter(QStringLiteral("Invalid plugin factory for"));
    QCOMPARE(invalid.size(), 2);
    QVERIFY2(invalid.at(0).endsWith(QLatin1String("facetpack_testnotafactory.so\"")), qPrintable(invalid.at(0)));
    // The library was never found, so the message can give only the name from the service file;
    // for the first one it gives the path of a file.
    QCOMPARE(invalid.at(1), QStringLiteral("Invalid plugin factory for \"facetpack_gone\""));
}

void tst_Grinmark::wrongTypeDeleted()
{
    // The factory for this format makes an object that counts itself up when constructed and down
    // when destroyed.
    QVERIFY(writeFile(userDir(QStringLiteral("Wrong")) + QStringLiteral("/wrongtype.def"), ":) a.png\n"));
    Grinmark manager;
    QVERIFY(manager.theme(QStringLiteral("Wrong")).isNull());
    const QStringList refused = s_warnings.filter(QStringLiteral("made no GrinmarkProvider"));
    // The warning shows that an object was really made, without which the count of 0 below would
    // prove nothing.
    QCOMPARE(refused.size(), 1);
    QVERIFY2(refused.at(0).contains(QLatin1String("facetpack_testwrongtype")), qPrintable(refused.at(0)));
    // made, then deleted rather than handed out as a provider
    QCOMPARE(QCoreApplication::instance()->property("wrong type alive").toInt(), 0);
}

void tst_Grinmark::unparsableThemeServedAndCached()
{
    // The XML stops before its closing tags, so parsing fails after a whole emoticon has been
    // read. Not even that one may appear in the map.
    QVERIFY(writeFile(userDir(QStringLiteral("Torn")) + QStringLiteral("/emoticons.xml"),
                      "<messaging-emoticon-map><emoticon file=\"a.png\"><string>:)</string>"));
    Grinmark manager;
    const GrinmarkTheme torn = manager.theme(QStringLiteral("Torn"));
    // served, with nothing in it, and not read again at the next request
    QVERIFY(!torn.isNull());
    QCOMPARE(torn.fileName(), QStringLiteral("emoticons.xml"));
    QVERIFY(torn.emoticonsMap().isEmpty());
    QCOMPARE(torn.parseEmoticons(QStringLiteral("a :) b")), QStringLiteral("a :) b"));
    // Reading the file warned at least once. An equal count after the second request therefore
    // means that the file was not read again.
    const int warnings = s_warnings.size();
    QVERIFY(warnings > 0);
    GrinmarkTheme again = manager.theme(QStringLiteral("Torn"));
    QCOMPARE(s_warnings.size(), warnings);
    // The name set through one handle shows in the other, so both share the provider from the
    // cache.
    again.setThemeName(QStringLiteral("Same provider"));
    QCOMPARE(torn.themeName(), QStringLiteral("Same provider"));
}

// Names that are no plain directory name. The backslash is refused too, although it separates
// nothing on Unix.
void tst_Grinmark::refusedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("dot") << QStringLiteral(".");
    QTest::newRow("dot dot") << QStringLiteral("..");
    QTest::newRow("up and over") << QStringLiteral("../data/emoticons/Shared");
    QTest::newRow("slash") << QStringLiteral("a/b");
    QTest::newRow("backslash") << QStringLiteral("a\\b");
}

void tst_Grinmark::refusedNames()
{
    QFETCH(QString, name);
    // something that the name would reach if it were followed
    QVERIFY(writeFile(m_home.filePath(QStringLiteral("data/emoticons/a/b/emoticons.xml")), nativeTheme(QStringLiteral(":)"), QStringLiteral("a.png"))));
    // The name ".." leads here from the themes directory, as "a/b" leads to the file before. Both
    // load if followed, so a null theme means a refusal.
    QVERIFY(writeFile(m_home.filePath(QStringLiteral("data/emoticons.xml")), nativeTheme(QStringLiteral(":)"), QStringLiteral("a.png"))));

    Grinmark manager;
    QVERIFY(manager.theme(name).isNull());
    // One request, one warning: the name is refused once and not again for each format or
    // directory.
    QCOMPARE(s_warnings.size(), 1);
    QVERIFY2(s_warnings.at(0).startsWith(QLatin1String("Refusing the theme name")), qPrintable(s_warnings.at(0)));

    // value(0) gives invalid metadata when nothing is found, which the check below catches before
    // it is used.
    const VxPluginMetaData ormel = VxPluginLoader::findPlugins(QStringLiteral("zorvel/emoticonsthemes"),
        [](const VxPluginMetaData &p) { return p.pluginId() == QLatin1String("facetpack_ormel"); }).value(0);
    QVERIFY(ormel.isValid());
    // For "..", this is the file that a new theme would overwrite, so its time must stay the same.
    const QDateTime before = QFileInfo(m_home.filePath(QStringLiteral("data/emoticons.xml"))).lastModified();
    QVERIFY(manager.newTheme(name, VxService::fromPluginMetaData(ormel)).isNull());
    QCOMPARE(QFileInfo(m_home.filePath(QStringLiteral("data/emoticons.xml"))).lastModified(), before);
    // An empty name or "." would put the new theme's file straight into the themes directory.
    QVERIFY(!QFile::exists(m_home.filePath(QStringLiteral("data/emoticons/emoticons.xml"))));
    QVERIFY(!QFile::exists(m_home.filePath(QStringLiteral("emoticons.xml"))));
}

void tst_Grinmark::newTheme()
{
    // A new theme needs the provider that will write it; this one writes emoticons.xml.
    const VxPluginMetaData ormel = VxPluginLoader::findPlugins(QStringLiteral("zorvel/emoticonsthemes"),
        [](const VxPluginMetaData &p) { return p.pluginId() == QLatin1String("facetpack_ormel"); }).value(0);
    QVERIFY(ormel.isValid());
    Grinmark manager;
    manager.setPreferredEmoticonSize(QSize(5, 5));
    GrinmarkTheme created = manager.newTheme(QStringLiteral("Fresh"), VxService::fromPluginMetaData(ormel));
    QVERIFY(!created.isNull());
    QCOMPARE(created.themeName(), QStringLiteral("Fresh"));
    const QString file = userDir(QStringLiteral("Fresh")) + QStringLiteral("/emoticons.xml");
    // The file exists as soon as newTheme() returns, without a call to save it.
    QVERIFY(QFile::exists(file));

    // not cached: the next lookup loads the file from disk into a provider of its own
    const GrinmarkTheme loaded = manager.theme(QStringLiteral("Fresh"));
    QVERIFY(!loaded.isNull());
    // If both handles shared a provider, as two lookups do, loaded would be renamed as well.
    created.setThemeName(QStringLiteral("Renamed"));
    QCOMPARE(loaded.themeName(), QStringLiteral("Fresh"));

    // Without a service there is no provider to create the theme, and the result is null.
    QVERIFY(manager.newTheme(QStringLiteral("Nothing"), VxService::Ptr()).isNull());
}

void tst_Grinmark::pellowByDefault()
{
    // Adds the directory of the bundled theme to the search. The other tests run without it.
    GrinmarkTesting::setXdgDirs(m_home, xdgDirs(true));
    Grinmark::setTheme(QStringLiteral("Pellow"));
    Grinmark manager;
    const GrinmarkTheme pellow = manager.theme();
    QVERIFY(!pellow.isNull());
    QCOMPARE(pellow.themeName(), QStringLiteral("Pellow"));
    // The message is HTML, so the second emoticon, "<3", is written with its entity.
    const QString html = pellow.parseEmoticons(QStringLiteral("Hello :-) &lt;3"), GrinmarkTheme::RelaxedParse);
    // The text before the first image stays as it was, and the picture's address leads into the
    // bundled theme's directory.
    QVERIFY2(html.startsWith(QLatin1String("Hello <img align=\"center\" title=\":-)\" alt=\":-)\" src=\"file://" PELLOW_SHARE)),
             qPrintable(html));
    QVERIFY2(html.contains(QLatin1String("width=\"24\" height=\"24\"")), qPrintable(html));
    // One image each for ":-)" and "&lt;3".
    QCOMPARE(html.count(QLatin1String("<img")), 2);
    GrinmarkTesting::setXdgDirs(m_home, xdgDirs());
}

QTEST_GUILESS_MAIN(tst_Grinmark)
#include "tst_grinmark.moc"
