/*
 * Checks how the provider from the facetpack_ormel plug-in reads and rewrites emoticon themes
 * whose XML names each picture in a file attribute. Tests write a theme with writeTheme, load it
 * through a new provider and compare the map, the tokens and the saved text. Much of the work
 * concerns finding the picture: by exact name, by adding a suffix, and by theme name across the
 * user's and the system's data directories. Edits reach the file only with save(), so the editing
 * tests save before they read it or load it into a second provider. themeFile and newThemeFile
 * serve the inherited tests.
 */
#include "providertest.h"
#include "testhelpers.h"

#include <grinmarkprovider.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QtTest>

using GrinmarkTesting::readFile;

class tst_OrmelEmoticons : public XmlProviderTest
{
    Q_OBJECT
public:
    // The root element's name goes to the shared XML tests; themeFile and newThemeFile have to use
    // the same one.
    tst_OrmelEmoticons()
        : XmlProviderTest(QStringLiteral("facetpack_ormel"), QStringLiteral("emoticons.xml"),
                          QStringLiteral("messaging-emoticon-map"))
    {
    }

protected:
    QByteArray themeFile(const QList<ThemeEmoticon> &emoticons) const override;
    // A new theme is the bare root element, ready to take emoticons. The text is compared exactly,
    // final newline included.
    QByteArray newThemeFile() const override { return "<?xml version=\"1.0\"?>\n<messaging-emoticon-map/>\n"; }

private Q_SLOTS:
    void load_data();
    void load();
    void picturesFollowTheThemeName();
    void edit();
    void removeKeepsAPictureOfTheSameBaseName();
};

// Writes one emoticon element for each emoticon, on a single line and without a declaration, which
// XML reads as UTF-8. Nothing is escaped: a quote in a picture's name would end the attribute,
// while markup in a text goes into the file as markup.
QByteArray tst_OrmelEmoticons::themeFile(const QList<ThemeEmoticon> &emoticons) const
{
    QByteArray xml = "<messaging-emoticon-map>";
    for (const ThemeEmoticon &emoticon : emoticons) {
        xml += "<emoticon file=\"" + emoticon.picture.toUtf8() + "\">";
        for (const QString &text : emoticon.texts)
            xml += "<string>" + text.toUtf8() + "</string>";
        xml += "</emoticon>";
    }
    return xml + "</messaging-emoticon-map>";
}

void tst_OrmelEmoticons::load_data()
{
    // load() fetches these columns by name and type. Only the listed pictures are written, so a
    // row can name one in the XML and leave it off the disk.
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<Map>("map");

    // Keys of the expected maps start like this because relativeMap shortens the user's data
    // directory to "user:".
    const QString t = QStringLiteral("user:/emoticons/T/");
    QTest::newRow("plain") << QByteArray("<?xml version=\"1.0\"?><messaging-emoticon-map><emoticon file=\"a.png\">"
                                         "<string>:)</string><string>:-)</string></emoticon></messaging-emoticon-map>")
                           << QStringList{QStringLiteral("a.png")} << true
                           << Map{{t + QStringLiteral("a.png"), {QStringLiteral(":)"), QStringLiteral(":-)")}}};
    // Surrounding blanks are part of a text and must stay; the entity is decoded to <3.
    QTest::newRow("untrimmed strings") << QByteArray("<messaging-emoticon-map><emoticon file=\"a.png\"><string> :) </string>"
                                                     "<string>&lt;3</string></emoticon></messaging-emoticon-map>")
                                       << QStringList{QStringLiteral("a.png")} << true
                                       << Map{{t + QStringLiteral("a.png"), {QStringLiteral(" :) "), QStringLiteral("<3")}}};
    // The attribute may omit the suffix. The map then holds the file that was found, a.png, not
    // the name as written.
    QTest::newRow("name without suffix") << QByteArray("<messaging-emoticon-map><emoticon file=\"a\"><string>:a</string>"
                                                       "</emoticon></messaging-emoticon-map>")
                                         << QStringList{QStringLiteral("a.png")} << true
                                         << Map{{t + QStringLiteral("a.png"), {QStringLiteral(":a")}}};
    // With both files there, the name as written wins before any suffix is tried.
    QTest::newRow("exact name first") << QByteArray("<messaging-emoticon-map><emoticon file=\"a\"><string>:a</string>"
                                                    "</emoticon></messaging-emoticon-map>")
                                      << QStringList{QStringLiteral("a"), QStringLiteral("a.png")} << true
                                      << Map{{t + QStringLiteral("a"), {QStringLiteral(":a")}}};
    // An emoticon whose picture cannot be found is dropped by itself; the load succeeds and the
    // one after it is still read.
    QTest::newRow("missing picture skipped") << QByteArray("<messaging-emoticon-map><emoticon file=\"gone.png\"><string>:g</string>"
                                                           "</emoticon><emoticon file=\"a.png\"><string>:a</string></emoticon>"
                                                           "</messaging-emoticon-map>")
                                             << QStringList{QStringLiteral("a.png")} << true
                                             << Map{{t + QStringLiteral("a.png"), {QStringLiteral(":a")}}};
    // The picture exists and the emoticon is in order, so the failure is due to the root's
    // spelling alone.
    QTest::newRow("root in other case") << QByteArray("<Messaging-Emoticon-Map><emoticon file=\"a.png\"><string>:a</string>"
                                                      "</emoticon></Messaging-Emoticon-Map>")
                                        << QStringList{QStringLiteral("a.png")} << false << Map();
    // Case and depth both count. Emoticon is not emoticon, so a.png drops out; under b.png, String
    // is passed over and :deep sits one level too low, which leaves :B alone.
    QTest::newRow("elements in other case") << QByteArray("<messaging-emoticon-map><Emoticon file=\"a.png\"><string>:a</string>"
                                                          "</Emoticon><emoticon file=\"b.png\"><String>:b</String><string>:B</string>"
                                                          "<x><string>:deep</string></x></emoticon></messaging-emoticon-map>")
                                            << QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")} << true
                                            << Map{{t + QStringLiteral("b.png"), {QStringLiteral(":B")}}};
    // A picture without texts cannot be typed, so it gets no place in the map, yet the file counts
    // as loaded.
    QTest::newRow("no strings") << QByteArray("<messaging-emoticon-map><emoticon file=\"a.png\"/></messaging-emoticon-map>")
                                << QStringList{QStringLiteral("a.png")} << true << Map();
    // The later element replaces the texts of the earlier one: :2 remains, and the two lists are
    // not joined.
    QTest::newRow("same picture twice") << QByteArray("<messaging-emoticon-map><emoticon file=\"a.png\"><string>:1</string>"
                                                      "</emoticon><emoticon file=\"a.png\"><string>:2</string></emoticon>"
                                                      "</messaging-emoticon-map>")
                                        << QStringList{QStringLiteral("a.png")} << true
                                        << Map{{t + QStringLiteral("a.png"), {QStringLiteral(":2")}}};
    // Directories inside the theme are allowed and stay in the map's key.
    QTest::newRow("subdirectory") << QByteArray("<messaging-emoticon-map><emoticon file=\"faces/a.png\"><string>:a</string>"
                                                "</emoticon></messaging-emoticon-map>")
                                  << QStringList{QStringLiteral("faces/a.png")} << true
                                  << Map{{t + QStringLiteral("faces/a.png"), {QStringLiteral(":a")}}};
    // a theme file must not point its pictures out of its own directory
    QTest::newRow("picture outside the theme") << QByteArray("<messaging-emoticon-map><emoticon file=\"../Other/x.png\"><string>:x</string>"
                                                             "</emoticon><emoticon file=\"a.png\"><string>:a</string></emoticon>"
                                                             "</messaging-emoticon-map>")
                                               << QStringList{QStringLiteral("a.png"), QStringLiteral("../Other/x.png")} << true
                                               << Map{{t + QStringLiteral("a.png"), {QStringLiteral(":a")}}};
}

void tst_OrmelEmoticons::load()
{
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, pictures);
    QFETCH(bool, loaded);
    QFETCH(Map, map);

    // Every row uses the same theme name, so the file is written anew each time before a new
    // provider reads it.
    const QString path = writeTheme(QStringLiteral("T"), xml, pictures);
    GrinmarkTheme provider = newProvider();
    QCOMPARE(provider.loadTheme(path), loaded);
    QCOMPARE(relativeMap(provider), map);
    // These hold for the row that fails to load as well, since they follow from the path and not
    // from the content.
    QCOMPARE(provider.themeName(), QStringLiteral("T"));
    QCOMPARE(provider.fileName(), QStringLiteral("emoticons.xml"));
    QCOMPARE(provider.themePath(), m_data + QStringLiteral("/emoticons/T"));
}

// Pictures are looked up by the theme's name in the data directories, not beside the file that was
// loaded. Three themes called Both make the difference visible.
void tst_OrmelEmoticons::picturesFollowTheThemeName()
{
    const QByteArray xml = "<messaging-emoticon-map><emoticon file=\"u.png\"><string>:u</string></emoticon>"
                           "<emoticon file=\"s.png\"><string>:s</string></emoticon></messaging-emoticon-map>";
    // The system's copy has both pictures and the user's only u.png. So u.png tests which
    // directory comes first, and s.png tests the step on to the second.
    writeTheme(QStringLiteral("Both"), xml, {QStringLiteral("u.png"), QStringLiteral("s.png")}, m_system);
    writeTheme(QStringLiteral("Both"), xml, {QStringLiteral("u.png")});
    // a copy of the file outside the data directories still finds its pictures by name
    const QString elsewhere = writeTheme(QStringLiteral("Both"), xml, {}, m_home.filePath(QStringLiteral("elsewhere")));
    GrinmarkTheme provider = newProvider();
    QVERIFY(provider.loadTheme(elsewhere));
    // u.png exists in both places and the user's wins; s.png is found only in the system's
    // directory.
    QCOMPARE(relativeMap(provider), Map({{QStringLiteral("user:/emoticons/Both/u.png"), {QStringLiteral(":u")}},
                                         {QStringLiteral("system:/emoticons/Both/s.png"), {QStringLiteral(":s")}}}));
    // and the parser uses them
    const QString html = provider.parseEmoticons(QStringLiteral(":s"), GrinmarkTheme::RelaxedParse);
    // The pictures are 8x8, so this width shows that the parser got the size from the picture it
    // found.
    QVERIFY2(html.contains(QLatin1String("width=\"8\"")), qPrintable(html));
}

// Takes one theme through add, save, remove and save again. At the start gone.png has no picture,
// and "b" is found as b.png.
void tst_OrmelEmoticons::edit()
{
    const QString path = writeTheme(QStringLiteral("Edit"),
                               "<?xml version=\"1.0\"?>\n<messaging-emoticon-map><emoticon file=\"gone.png\"><string>:g</string>"
                               "</emoticon><emoticon file=\"b\"><string>:b</string></emoticon></messaging-emoticon-map>",
                               {QStringLiteral("b.png")});
    // Kept to prove further down that adding alone does not touch the file.
    const QByteArray before = readFile(path);
    GrinmarkTheme provider = newProvider();
    QVERIFY(provider.loadTheme(path));
    const QString picture = m_home.filePath(QStringLiteral("new.png"));

    // The blank separates two texts. The picture stays outside the theme because of DoNotCopy, so
    // its full path is the key in the map.
    QVERIFY(provider.addEmoticon(picture, QStringLiteral(":) :-)"), GrinmarkProvider::DoNotCopy));
    QCOMPARE(provider.emoticonsMap().value(picture), QStringList({QStringLiteral(":)"), QStringLiteral(":-)")}));
    // New texts must reach the parser at once, before anything is saved.
    QCOMPARE(provider.tokenize(QStringLiteral(":-)"), GrinmarkTheme::RelaxedParse).value(0).picPath, picture);
    // Appending 2 gives a second picture, new.png2, whose name begins like the first; the checks
    // after the removal rely on telling them apart. The outer blanks of the texts yield an empty
    // text on either side.
    QVERIFY(provider.addEmoticon(picture + QStringLiteral("2"), QStringLiteral(" ;) "), GrinmarkProvider::DoNotCopy));
    QCOMPARE(provider.emoticonsMap().value(picture + QStringLiteral("2")),
             QStringList({QString(), QStringLiteral(";)"), QString()}));
    QCOMPARE(readFile(path), before);

    provider.save();
    const QByteArray saved = readFile(path);
    // The entry was never in the map for want of a picture, but saving must not lose it.
    QVERIFY2(saved.contains("<emoticon file=\"gone.png\">"), saved.constData());
    // Only the file name is written, though the picture lies outside the theme. The element is
    // indented by four spaces, its strings by eight.
    QVERIFY2(saved.contains("    <emoticon file=\"new.png\">\n        <string>:)</string>\n        <string>:-)</string>\n"),
             saved.constData());
    // Empty texts are written as empty elements, so the list keeps its three members.
    QVERIFY2(saved.contains("<emoticon file=\"new.png2\">\n        <string></string>\n        <string>;)</string>\n"
                            "        <string></string>\n"),
             saved.constData());

    // the texts must come in stored order
    QVERIFY(!provider.removeEmoticon(QStringLiteral(":-) :)")));
    // Takes away the whole emoticon, which has to be named by its complete list of texts.
    QVERIFY(provider.removeEmoticon(QStringLiteral(":) :-)")));
    QVERIFY(!provider.emoticonsMap().contains(picture));
    // The token is plain text again, so the removal reached the parser as well as the map.
    QCOMPARE(provider.tokenize(QStringLiteral(":-)"), GrinmarkTheme::RelaxedParse).value(0).type, GrinmarkTheme::Text);
    // found through a file attribute without suffix
    QVERIFY(provider.removeEmoticon(QStringLiteral(":b")));
    // The first call already took the entry out, so nothing matches any more.
    QVERIFY(!provider.removeEmoticon(QStringLiteral(":b")));
    provider.save();
    const QByteArray after = readFile(path);
    // The closing quote matters: without it the search would also hit new.png2, which is meant to
    // stay.
    QVERIFY(!after.contains("new.png\""));
    // With both quotes this matches the attribute value b alone, not names that merely contain the
    // letter.
    QVERIFY(!after.contains("\"b\""));

    GrinmarkTheme reloaded = newProvider();
    QVERIFY(reloaded.loadTheme(path));
    QCOMPARE(reloaded.emoticonsMap().size(), 0); // only new.png2 is left, and its picture is not in the theme
}

// Two entries share the base name smile but stand for different pictures. Removing one must go by
// the picture its attribute leads to, not by the name without suffix.
void tst_OrmelEmoticons::removeKeepsAPictureOfTheSameBaseName()
{
    // There is no file called just "smile", so the second entry depends on the suffix search,
    // which has a .png and a .bmp to choose from.
    const QString path = writeTheme(QStringLiteral("Same"),
                                    "<messaging-emoticon-map><emoticon file=\"smile.png\"><string>:)</string></emoticon>"
                                    "<emoticon file=\"smile\"><string>:G</string></emoticon></messaging-emoticon-map>",
                                    {QStringLiteral("smile.png"), QStringLiteral("smile.bmp")});
    GrinmarkTheme provider = newProvider();
    QVERIFY(provider.loadTheme(path));
    // "smile" finds the first suffix that exists
    const Map both{{QStringLiteral("user:/emoticons/Same/smile.png"), {QStringLiteral(":)")}},
                   {QStringLiteral("user:/emoticons/Same/smile.bmp"), {QStringLiteral(":G")}}};
    // The .bmp is tried before the .png, so each entry gets its own picture and neither replaces
    // the other in the map.
    QCOMPARE(relativeMap(provider), both);

    // The text :) belongs to smile.png. Matching on "smile" alone could take out the entry with :G
    // as well or instead.
    QVERIFY(provider.removeEmoticon(QStringLiteral(":)")));
    provider.save();
    const QByteArray saved = readFile(path);
    QVERIFY2(!saved.contains("smile.png"), saved.constData());
    // The remaining attribute is kept as it was written, not completed to smile.bmp.
    QVERIFY2(saved.contains("<emoticon file=\"smile\">"), saved.constData());
    GrinmarkTheme reloaded = newProvider();
    QVERIFY(reloaded.loadTheme(path));
    // Reading the file again confirms that the short name still leads to the .bmp and kept its
    // text.
    QCOMPARE(relativeMap(reloaded), Map({{QStringLiteral("user:/emoticons/Same/smile.bmp"), {QStringLiteral(":G")}}}));
}

// A QCoreApplication is enough here, so the test runs without a display. The moc file follows
// because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(tst_OrmelEmoticons)
#include "tst_ormelemoticons.moc"
