/*
 * Checks the facetpack_xmpp provider, which keeps emoticons as icon elements in an icondef.xml
 * file. The load rows pin down which elements, types and paths the reader takes; the edit tests
 * then change a theme, save it and load it again with a second provider. That reload matters,
 * because the map in memory can hold entries that the reader would not take from the saved file.
 */
#include "providertest.h"
#include "testhelpers.h"

#include <grinmarkprovider.h>

#include <QFile>
#include <QtTest>

using GrinmarkTesting::readFile;

class tst_XmppEmoticons : public XmlProviderTest
{
    Q_OBJECT
public:
    // The root element is spelled the same way in themeFile() and newThemeFile(); the reader
    // refuses it in any other case.
    tst_XmppEmoticons()
        : XmlProviderTest(QStringLiteral("facetpack_xmpp"), QStringLiteral("icondef.xml"), QStringLiteral("icondef"))
    {
    }

protected:
    QByteArray themeFile(const QList<ThemeEmoticon> &emoticons) const override;
    // A new theme is an XML declaration and an empty root, with no metadata.
    QByteArray newThemeFile() const override { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<icondef/>\n"; }

private Q_SLOTS:
    void load_data();
    void load();
    void edit();
    void removalKeepsOtherIcons();
};

// Puts the texts before the picture in each icon. Every picture is declared as image/png whatever
// its suffix, since an object without a type is not taken. Texts go in unescaped, so callers must
// not pass "<" or "&".
QByteArray tst_XmppEmoticons::themeFile(const QList<ThemeEmoticon> &emoticons) const
{
    QByteArray xml = "<icondef>";
    for (const ThemeEmoticon &emoticon : emoticons) {
        xml += "<icon>";
        for (const QString &text : emoticon.texts)
            xml += "<text>" + text.toUtf8() + "</text>";
        xml += "<object mime=\"image/png\">" + emoticon.picture.toUtf8() + "</object></icon>";
    }
    return xml + "</icondef>";
}

// Each row gives the XML, the pictures to create, whether loading succeeds and the expected map.
// An icon without a usable picture is left out altogether here: no row expects an empty key.
void tst_XmppEmoticons::load_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<Map>("map");

    const QString t = QStringLiteral("user:/emoticons/T/");
    const QStringList abcd{QStringLiteral("a.png"), QStringLiteral("b.gif"), QStringLiteral("c.bmp"), QStringLiteral("d.jpg")};
    QTest::newRow("the four picture types")
        << QByteArray("<?xml version=\"1.0\"?><icondef><icon><text>:a</text><text>:A</text><object mime=\"image/png\">a.png</object></icon>"
                      "<icon><text>:b</text><object mime=\"image/gif\">b.gif</object></icon>"
                      "<icon><text>:c</text><object mime=\"image/bmp\">c.bmp</object></icon>"
                      "<icon><text>:d</text><object mime=\"image/jpeg\">d.jpg</object></icon></icondef>")
        << abcd << true
        << Map{{t + QStringLiteral("a.png"), {QStringLiteral(":a"), QStringLiteral(":A")}}, {t + QStringLiteral("b.gif"), {QStringLiteral(":b")}},
               {t + QStringLiteral("c.bmp"), {QStringLiteral(":c")}}, {t + QStringLiteral("d.jpg"), {QStringLiteral(":d")}}};
    // what icon packs carry beyond an emoticon theme's needs
    QTest::newRow("a real pack")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<icondef>\n<meta><name>Pack</name><version>1.2</version>"
                      "<author jid=\"a@example.org\">A</author><creation>2004-01-01</creation></meta>\n"
                      "<icon><text xml:lang=\"en\">:-)</text><text>:)</text><object mime=\"image/x-mng\">smile.mng</object>"
                      "<object mime=\"image/png\">smile.png</object><object mime=\"image/svg+xml\">smile.svg</object>"
                      "<object mime=\"image/x-xpm\">smile.xpm</object><object mime=\"audio/x-wav\">smile.wav</object>"
                      "<x xmlns=\"name:text/smile\">smile</x></icon>\n"
                      "<!-- a comment --><x xmlns=\"name:other\"/></icondef>\n")
        << QStringList{QStringLiteral("smile.png"), QStringLiteral("smile.svg")} << true
        << Map{{t + QStringLiteral("smile.png"), {QStringLiteral(":-)"), QStringLiteral(":)")}}};
    // c.svg comes last but its type is not accepted, so the last accepted object, b.gif, supplies
    // the picture.
    QTest::newRow("the last picture object wins")
        << QByteArray("<icondef><icon><text>:a</text><object mime=\"image/png\">a.png</object>"
                      "<object mime=\"image/gif\">b.gif</object><object mime=\"image/svg+xml\">c.svg</object></icon></icondef>")
        << QStringList{QStringLiteral("a.png"), QStringLiteral("b.gif"), QStringLiteral("c.svg")} << true
        << Map{{t + QStringLiteral("b.gif"), {QStringLiteral(":a")}}};
    // a.png exists, so only the type decides: SVG, capitals, a missing attribute and a leading
    // blank each rule the icon out, and ":ok" alone remains.
    QTest::newRow("mime exactly one of the four")
        << QByteArray("<icondef><icon><text>:svg</text><object mime=\"image/svg+xml\">a.png</object></icon>"
                      "<icon><text>:upper</text><object mime=\"IMAGE/PNG\">a.png</object></icon>"
                      "<icon><text>:none</text><object>a.png</object></icon>"
                      "<icon><text>:blank</text><object mime=\" image/png\">a.png</object></icon>"
                      "<icon><text>:ok</text><object mime=\"image/png\">b.png</object></icon></icondef>")
        << QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")} << true
        << Map{{t + QStringLiteral("b.png"), {QStringLiteral(":ok")}}};
    // The blanks around ":)" belong to the text, and the entity is decoded to "<3".
    QTest::newRow("untrimmed texts") << QByteArray("<icondef><icon><text> :) </text><text>&lt;3</text>"
                                                   "<object mime=\"image/png\">a.png</object></icon></icondef>")
                                     << QStringList{QStringLiteral("a.png")} << true
                                     << Map{{t + QStringLiteral("a.png"), {QStringLiteral(" :) "), QStringLiteral("<3")}}};
    // A wrong root makes loading fail, unlike unknown elements further down, which are just
    // skipped.
    QTest::newRow("root in other case") << QByteArray("<Icondef><icon><text>:a</text><object mime=\"image/png\">a.png</object></icon></Icondef>")
                                        << QStringList{QStringLiteral("a.png")} << false << Map();
    // Only icon elements directly below the root count, and only their text and object children in
    // lower case. The third icon therefore keeps ":t" and b.png and loses ":T" and a.png.
    QTest::newRow("deeper and other-case elements ignored")
        << QByteArray("<icondef><group><icon><text>:deep</text><object mime=\"image/png\">a.png</object></icon></group>"
                      "<Icon><text>:case</text><object mime=\"image/png\">a.png</object></Icon>"
                      "<icon><Text>:T</Text><text>:t</text><Object mime=\"image/png\">a.png</Object>"
                      "<object mime=\"image/png\">b.png</object></icon></icondef>")
        << QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")} << true
        << Map{{t + QStringLiteral("b.png"), {QStringLiteral(":t")}}};
    // The picture exists, but without a text there is no entry, not even one with an empty list.
    QTest::newRow("no texts") << QByteArray("<icondef><icon><object mime=\"image/png\">a.png</object></icon></icondef>")
                              << QStringList{QStringLiteral("a.png")} << true << Map();
    // One icon names a missing file and one has no object at all. Both are skipped without
    // stopping the icon after them.
    QTest::newRow("missing picture skipped")
        << QByteArray("<icondef><icon><text>:g</text><object mime=\"image/png\">gone.png</object></icon>"
                      "<icon><text>:n</text></icon><icon><text>:a</text><object mime=\"image/png\">a.png</object></icon></icondef>")
        << QStringList{QStringLiteral("a.png")} << true << Map{{t + QStringLiteral("a.png"), {QStringLiteral(":a")}}};
    // The later icon replaces the texts of the earlier one; they are not joined, so ":1" is lost.
    QTest::newRow("same picture twice")
        << QByteArray("<icondef><icon><text>:1</text><object mime=\"image/png\">a.png</object></icon>"
                      "<icon><text>:2</text><object mime=\"image/png\">a.png</object></icon></icondef>")
        << QStringList{QStringLiteral("a.png")} << true << Map{{t + QStringLiteral("a.png"), {QStringLiteral(":2")}}};
    // The name must be complete: "a" is not tried as a.png.
    QTest::newRow("no suffix guessed") << QByteArray("<icondef><icon><text>:a</text><object mime=\"image/png\">a</object></icon></icondef>")
                                       << QStringList{QStringLiteral("a.png")} << true << Map();
    // Paths below the theme directory are allowed, in contrast to the next row.
    QTest::newRow("subdirectory") << QByteArray("<icondef><icon><text>:a</text><object mime=\"image/png\">faces/a.png</object></icon></icondef>")
                                  << QStringList{QStringLiteral("faces/a.png")} << true
                                  << Map{{t + QStringLiteral("faces/a.png"), {QStringLiteral(":a")}}};
    // x.png is created in the neighbouring directory, so it is its place that rules it out.
    // Loading still succeeds, with an empty map.
    QTest::newRow("picture outside the theme")
        << QByteArray("<icondef><icon><text>:x</text><object mime=\"image/png\">../Other/x.png</object></icon>"
                      "<icon><text>:y</text><object mime=\"image/png\">/etc/y.png</object></icon></icondef>")
        << QStringList{QStringLiteral("../Other/x.png")} << true << Map();
}

// Loads one row and compares the map. Name, file name and directory are checked for the refused
// root as well, so they are set even when loadTheme() returns false.
void tst_XmppEmoticons::load()
{
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, pictures);
    QFETCH(bool, loaded);
    QFETCH(Map, map);

    const QString path = writeTheme(QStringLiteral("T"), xml, pictures);
    GrinmarkTheme provider = newProvider();
    QCOMPARE(provider.loadTheme(path), loaded);
    QCOMPARE(relativeMap(provider), map);
    QCOMPARE(provider.themeName(), QStringLiteral("T"));
    QCOMPARE(provider.fileName(), QStringLiteral("icondef.xml"));
    QCOMPARE(provider.themePath(), m_data + QStringLiteral("/emoticons/T"));
}

// Takes one theme through adding, saving, removing and reloading. Its icons are chosen for their
// differences: a missing picture, one in a subdirectory, and one with an unaccepted type before
// the accepted GIF.
void tst_XmppEmoticons::edit()
{
    const QString dir = m_data + QStringLiteral("/emoticons/Edit/");
    const QString path = writeTheme(QStringLiteral("Edit"),
                                    "<?xml version=\"1.0\"?>\n<icondef><meta><name>Edit</name></meta>"
                                    "<icon><text>:g</text><object mime=\"image/png\">gone.png</object></icon>"
                                    "<icon><text>:s</text><object mime=\"image/png\">faces/s.png</object></icon>"
                                    "<icon><text>:b</text><object mime=\"image/x-mng\">b.png</object><object mime=\"image/gif\">b.gif</object></icon>"
                                    "</icondef>",
                                    {QStringLiteral("faces/s.png"), QStringLiteral("b.gif"), QStringLiteral("v.svg")});
    const QByteArray before = readFile(path);
    GrinmarkTheme provider = newProvider();
    QVERIFY(provider.loadTheme(path));
    const QString picture = m_home.filePath(QStringLiteral("new.png"));

    // new.png is never created; with DoNotCopy the entry is accepted anyway and is keyed by the
    // path as given.
    QVERIFY(provider.addEmoticon(picture, QStringLiteral(":) :-)"), GrinmarkProvider::DoNotCopy));
    QCOMPARE(provider.emoticonsMap().value(picture), QStringList({QStringLiteral(":)"), QStringLiteral(":-)")}));
    QCOMPARE(provider.tokenize(QStringLiteral(":-)"), GrinmarkTheme::RelaxedParse).value(0).picPath, picture);
    // The text is split at single blanks, so " ;) " gives an empty piece on either side. All three
    // are written as text elements, as the saved XML shows.
    QVERIFY(provider.addEmoticon(m_home.filePath(QStringLiteral("w.jpeg")), QStringLiteral(" ;) "), GrinmarkProvider::DoNotCopy));
    QCOMPARE(provider.emoticonsMap().value(m_home.filePath(QStringLiteral("w.jpeg"))), QStringList({QString(), QStringLiteral(";)"), QString()}));
    // written with its own type, which the reader then does not take
    QVERIFY(provider.addEmoticon(dir + QStringLiteral("v.svg"), QStringLiteral(":v"), GrinmarkProvider::DoNotCopy));
    // Adding changes only the document in memory.
    QCOMPARE(readFile(path), before);

    provider.save();
    const QByteArray saved = readFile(path);
    // The whole document is written back, including the metadata and the icon for gone.png, which
    // never made it into the map.
    QVERIFY2(saved.contains("<meta>") && saved.contains("gone.png"), saved.constData());
    // Only the file name is stored, without its directory, and the type follows from the suffix.
    // New elements are indented by four blanks per level.
    QVERIFY2(saved.contains("    <icon>\n        <text>:)</text>\n        <text>:-)</text>\n"
                            "        <object mime=\"image/png\">new.png</object>\n    </icon>\n"),
             saved.constData());
    QVERIFY2(saved.contains("<icon>\n        <text></text>\n        <text>;)</text>\n        <text></text>\n"
                            "        <object mime=\"image/jpeg\">w.jpeg</object>\n"),
             saved.constData());
    QVERIFY2(saved.contains("<object mime=\"image/svg+xml\">v.svg</object>"), saved.constData());

    // the texts must come in stored order
    QVERIFY(!provider.removeEmoticon(QStringLiteral(":-) :)")));
    // Unlike a refused order, the stored one takes the icon out of the map and out of parsing at
    // once. The file follows with the next save.
    QVERIFY(provider.removeEmoticon(QStringLiteral(":) :-)")));
    QVERIFY(!provider.emoticonsMap().contains(picture));
    QCOMPARE(provider.tokenize(QStringLiteral(":-)"), GrinmarkTheme::RelaxedParse).value(0).type, GrinmarkTheme::Text);
    // only the bare file name is compared with an object's text
    QVERIFY(!provider.removeEmoticon(QStringLiteral(":s")));
    // whatever the object's type
    QVERIFY(provider.removeEmoticon(QStringLiteral(":b")));
    provider.save();
    const QByteArray after = readFile(path);
    // Both removals must have reached the file, the one for an icon added here and the one for an
    // icon that was loaded.
    QVERIFY(!after.contains("new.png"));
    QVERIFY(!after.contains("b.gif"));

    GrinmarkTheme reloaded = newProvider();
    QVERIFY(reloaded.loadTheme(path));
    // Only ":s" is left. gone.png and w.jpeg do not exist in the theme directory, and v.svg is
    // there but has a type the reader does not take.
    QCOMPARE(relativeMap(reloaded), Map({{QStringLiteral("user:/emoticons/Edit/faces/s.png"), {QStringLiteral(":s")}}}));
}

// Another icon may name the picture in an object that is not its own picture: it is
// not the icon to remove.
void tst_XmppEmoticons::removalKeepsOtherIcons()
{
    // The object naming a.png in the second icon has no type, so that icon's picture is b.png.
    // Only the first icon belongs to a.png.
    const QString path = writeTheme(QStringLiteral("Shared"),
                                    "<icondef><icon><text>:a</text><object mime=\"image/png\">a.png</object></icon>"
                                    "<icon><text>:b</text><object>a.png</object><object mime=\"image/png\">b.png</object></icon>"
                                    "</icondef>",
                                    {QStringLiteral("a.png"), QStringLiteral("b.png")});
    GrinmarkTheme provider = newProvider();
    QVERIFY(provider.loadTheme(path));
    QVERIFY(provider.removeEmoticon(QStringLiteral(":a")));
    provider.save();
    // A new provider reads the saved file, so the result shows what was removed from the document
    // and not just from the map.
    GrinmarkTheme reloaded = newProvider();
    QVERIFY(reloaded.loadTheme(path));
    QCOMPARE(relativeMap(reloaded), Map({{QStringLiteral("user:/emoticons/Shared/b.png"), {QStringLiteral(":b")}}}));
}

// Starts a QCoreApplication, so no test here may need a GUI. The moc file included below belongs
// to the Q_OBJECT class in this source file.
QTEST_GUILESS_MAIN(tst_XmppEmoticons)
#include "tst_xmppemoticons.moc"
