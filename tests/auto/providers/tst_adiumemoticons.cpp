/*
 * Checks how the provider from the facetpack_adium plug-in reads and rewrites emoticon themes kept
 * as XML property lists. Two helpers build the plist text, writeTheme stores it with its pictures,
 * and a provider loads it, so that its map, its tokens and the saved bytes can be compared with
 * what is expected. The load table settles which dictionary, key and array count when a file is
 * odd. Edits stay in the provider until save(), so the editing tests save first and then read the
 * result back through a second provider. themeFile and newThemeFile supply the tests inherited
 * from the fixture.
 */
#include "providertest.h"
#include "testhelpers.h"

#include <grinmarkprovider.h>

#include <QFile>
#include <QtTest>

using GrinmarkTesting::readFile;

// Ends in a newline, so the root element can be appended directly. The rows of load_data that
// leave it out show that neither declaration nor document type is needed for loading.
static const QByteArray s_prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                                   "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

// A set whose emoticon dictionary holds entries.
static QByteArray set(const QByteArray &entries)
{
    // AdiumSetVersion holds an integer, so the dictionary after Emoticons is the first one inside
    // the outer dictionary, which is the one the loader takes.
    return "<plist version=\"1.0\"><dict><key>AdiumSetVersion</key><integer>1</integer><key>Emoticons</key><dict>" + entries
        + "</dict></dict></plist>";
}

// One key and dictionary pair for set(). The two are siblings, tied together by their order alone.
// The strings must already be wrapped in string elements, and nothing is escaped here, so markup
// in the arguments becomes part of the file.
static QByteArray entry(const QByteArray &picture, const QByteArray &strings)
{
    return "<key>" + picture + "</key><dict><key>Equivalents</key><array>" + strings
        + "</array><key>Name</key><string>x</string></dict>";
}

class tst_AdiumEmoticons : public XmlProviderTest
{
    Q_OBJECT
public:
    // The last argument is the root element's name, which the shared XML tests work with; it has
    // to match what set() writes.
    tst_AdiumEmoticons()
        : XmlProviderTest(QStringLiteral("facetpack_adium"), QStringLiteral("Emoticons.plist"), QStringLiteral("plist"))
    {
    }

protected:
    QByteArray themeFile(const QList<ThemeEmoticon> &emoticons) const override;
    QByteArray newThemeFile() const override;

private Q_SLOTS:
    // QtTest pairs the two by the _data suffix: load() runs once for each row that load_data()
    // adds.
    void load_data();
    void load();
    void binaryForm();
    void edit();
    void removeSkipsAKeyWithoutEntry();
};

// Chains the helpers: the texts of an emoticon become string elements, these an entry, and the
// entries a set. An emoticon without texts still gets an entry, with an empty array. There is no
// XML declaration, so a parser assumes UTF-8, which is what toUtf8 delivers.
QByteArray tst_AdiumEmoticons::themeFile(const QList<ThemeEmoticon> &emoticons) const
{
    QByteArray entries;
    for (const ThemeEmoticon &emoticon : emoticons) {
        QByteArray strings;
        for (const QString &text : emoticon.texts)
            strings += "<string>" + text.toUtf8() + "</string>";
        entries += entry(emoticon.picture.toUtf8(), strings);
    }
    return set(entries);
}

// Compared as exact text, so quotes and indentation matter: four spaces a level, and an empty
// Emoticons dictionary that later additions go into.
QByteArray tst_AdiumEmoticons::newThemeFile() const
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC '-//Apple Computer//DTD PLIST 1.0//EN' 'http://www.apple.com/DTDs/PropertyList-1.0.dtd'>\n"
           "<plist version=\"1.0\">\n"
           "    <dict>\n"
           "        <key>AdiumSetVersion</key>\n"
           "        <integer>1</integer>\n"
           "        <key>Emoticons</key>\n"
           "        <dict/>\n"
           "    </dict>\n"
           "</plist>\n";
}

void tst_AdiumEmoticons::load_data()
{
    // The names and types must match the QFETCH lines in load(). The pictures are the files really
    // written, the map is what must come out of them.
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<Map>("map");

    // The prefix stands for the user's data directory as relativeMap abbreviates it, and T is the
    // theme name that load() writes.
    const QString t = QStringLiteral("user:/emoticons/T/");
    const QStringList ab{QStringLiteral("a.png"), QStringLiteral("b.png")};
    QTest::newRow("plain") << s_prolog + set(entry("a.png", "<string>:)</string><string>:-)</string>") + entry("b.png", "<string>:b</string>"))
                           << ab << true
                           << Map{{t + QStringLiteral("a.png"), {QStringLiteral(":)"), QStringLiteral(":-)")}},
                                  {t + QStringLiteral("b.png"), {QStringLiteral(":b")}}};
    // what sets carry beyond an emoticon theme's needs
    QTest::newRow("a real set")
        << s_prolog + "<plist version=\"1.0\">\n<dict>\n\t<key>AdiumSetVersion</key>\n\t<real>1.3</real>\n\t<key>Emoticons</key>\n\t<dict>\n"
               "\t\t<key>smile.png</key>\n\t\t<dict>\n\t\t\t<key>Equivalents</key>\n\t\t\t<array>\n\t\t\t\t<string>:-)</string>\n"
               "\t\t\t\t<string>:)</string>\n\t\t\t</array>\n\t\t\t<key>Name</key>\n\t\t\t<string>Smile</string>\n"
               "\t\t\t<key>Hidden</key>\n\t\t\t<false/>\n\t\t\t<key>Other</key>\n\t\t\t<array><string>:no</string></array>\n"
               "\t\t</dict>\n\t</dict>\n\t<key>Service</key>\n\t<string>AIM</string>\n</dict>\n</plist>\n"
        << QStringList{QStringLiteral("smile.png")} << true
        << Map{{t + QStringLiteral("smile.png"), {QStringLiteral(":-)"), QStringLiteral(":)")}}};
    // Position decides, not the key's name: Info comes before Emoticons, so its dictionary is
    // read. Both pictures exist, so b.png can be absent only because its dictionary was passed
    // over.
    QTest::newRow("the first inner dictionary")
        << QByteArray("<plist><dict><key>Info</key><dict>") + entry("a.png", "<string>:i</string>")
               + "</dict><key>Emoticons</key><dict>" + entry("b.png", "<string>:b</string>") + "</dict></dict></plist>"
        << ab << true << Map{{t + QStringLiteral("a.png"), {QStringLiteral(":i")}}};
    // A later key replaces one that is still waiting for its dictionary, so :2 goes to b.png. The
    // array needs no Equivalents key before it.
    QTest::newRow("two keys, one entry")
        << set("<key>a.png</key><key>b.png</key><dict><array><string>:2</string></array></dict>") << ab << true
        << Map{{t + QStringLiteral("b.png"), {QStringLiteral(":2")}}};
    // A key serves one dictionary. The first has none yet, and the last follows a key already used
    // up by :a; if that key were kept, :again would turn up under a.png.
    QTest::newRow("entries without a key")
        << set("<dict><array><string>:none</string></array></dict>" + entry("a.png", "<string>:a</string>")
               + "<dict><array><string>:again</string></array></dict>")
        << ab << true << Map{{t + QStringLiteral("a.png"), {QStringLiteral(":a")}}};
    // Only string elements directly inside the first array count. The integer and the nested array
    // are stepped over without ending the list, so :p is still read, and the second array is
    // ignored.
    QTest::newRow("the first array, its strings only")
        << set("<key>a.png</key><dict><key>Other</key><array><string>:o</string><integer>1</integer><string>:p</string>"
               "<array><string>:deep</string></array></array><array><string>:second</string></array></dict>")
        << ab << true << Map{{t + QStringLiteral("a.png"), {QStringLiteral(":o"), QStringLiteral(":p")}}};
    // Blanks around a text belong to it, and the entity is decoded, so &lt;3 arrives as <3.
    QTest::newRow("untrimmed strings") << set(entry("a.png", "<string> :) </string><string>&lt;3</string>")) << ab << true
                                       << Map{{t + QStringLiteral("a.png"), {QStringLiteral(" :) "), QStringLiteral("<3")}}};
    // The name " a.png" keeps its leading blank and so does not find the a.png that exists.
    // Neither skipped entry may shift the pairing of b.png with :b.
    QTest::newRow("missing picture, then the next pair")
        << set(entry("gone.png", "<string>:g</string>") + entry(" a.png", "<string>:blank</string>") + entry("b.png", "<string>:b</string>"))
        << ab << true << Map{{t + QStringLiteral("b.png"), {QStringLiteral(":b")}}};
    // A picture may lie deeper inside the theme; the map keeps the whole relative path.
    QTest::newRow("subdirectory") << set(entry("faces/a.png", "<string>:a</string>")) << QStringList{QStringLiteral("faces/a.png")}
                                  << true << Map{{t + QStringLiteral("faces/a.png"), {QStringLiteral(":a")}}};
    // The picture does exist, next to the theme, so the empty map shows that the path itself is
    // turned down. The load still succeeds.
    QTest::newRow("picture outside the theme") << set(entry("../Other/x.png", "<string>:x</string>"))
                                               << QStringList{QStringLiteral("../Other/x.png")} << true << Map();
    // Well-formed and with the right root, yet without an inner dictionary to read; unlike a set
    // whose entries all drop out, this counts as a failed load.
    QTest::newRow("no emoticon dictionary") << QByteArray("<plist><dict><key>Emoticons</key><array/></dict></plist>") << ab
                                            << false << Map();
    // Element names are case-sensitive in XML, so Plist is a different root and the load fails
    // although the entry is good.
    QTest::newRow("root in other case") << QByteArray("<Plist><dict><dict>") + entry("a.png", "<string>:a</string>") + "</dict></dict></Plist>"
                                        << ab << false << Map();
}

void tst_AdiumEmoticons::load()
{
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, pictures);
    QFETCH(bool, loaded);
    QFETCH(Map, map);

    const QString path = writeTheme(QStringLiteral("T"), xml, pictures);
    GrinmarkTheme provider = newProvider();
    QCOMPARE(provider.loadTheme(path), loaded);
    QCOMPARE(relativeMap(provider), map);
    // Checked for the failing rows too: name, file and path are set from the path given, whether
    // or not the content could be read.
    QCOMPARE(provider.themeName(), QStringLiteral("T"));
    QCOMPARE(provider.fileName(), QStringLiteral("Emoticons.plist"));
    QCOMPARE(provider.themePath(), m_data + QStringLiteral("/emoticons/T"));
}

void tst_AdiumEmoticons::binaryForm()
{
    // The length 12 covers the eight characters of bplist00 and the four bytes after them; with
    // the zeros the file has 52 bytes.
    const QByteArray binary = QByteArray("bplist00\xd1\x01\x02V", 12) + QByteArray(40, '\0');
    const QString path = writeTheme(QStringLiteral("Binary"), binary, {QStringLiteral("a.png")});
    GrinmarkTheme provider = newProvider();
    // Both expectations must be set before loadTheme, which prints the messages; QtTest fails the
    // test if one never arrives. The patterns leave open the directory in front and the column.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Binary/Emoticons.plist\" can't copy to xml!$")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\"the file is a binary property list \\(bplist00\\); "
                                                                         "only the XML form can be read\" line: 1 column: \\d+$")));
    QVERIFY(!provider.loadTheme(path));
    QVERIFY(provider.emoticonsMap().isEmpty());
    // The picture is never written, but edit() adds one that is not on disk either, so the refusal
    // comes from the failed load.
    QVERIFY(!provider.addEmoticon(m_home.filePath(QStringLiteral("x.png")), QStringLiteral(":x"), GrinmarkProvider::DoNotCopy));
}

// Follows one theme through add, save, remove and save again. gone.png has no picture on disk: it
// never reaches the map, but its entry must survive the saving.
void tst_AdiumEmoticons::edit()
{
    const QString dir = m_data + QStringLiteral("/emoticons/Edit/");
    const QString path = writeTheme(QStringLiteral("Edit"),
                                    s_prolog + set(entry("gone.png", "<string>:g</string>") + entry("a.png", "<string>:a</string>")),
                                    {QStringLiteral("a.png"), QStringLiteral("b.png")});
    const QByteArray before = readFile(path);
    GrinmarkTheme provider = newProvider();
    QVERIFY(provider.loadTheme(path));
    // Two dots on purpose: the Name written on saving stops at the first one, giving "new" and not
    // "new.face".
    const QString picture = m_home.filePath(QStringLiteral("new.face.png"));

    // One argument carries several texts, split at the blank. DoNotCopy leaves the picture where
    // it is, so the map's key is this path outside the theme.
    QVERIFY(provider.addEmoticon(picture, QStringLiteral(":) :-)"), GrinmarkProvider::DoNotCopy));
    QCOMPARE(provider.emoticonsMap().value(picture), QStringList({QStringLiteral(":)"), QStringLiteral(":-)")}));
    QCOMPARE(provider.tokenize(QStringLiteral(":-)"), GrinmarkTheme::RelaxedParse).value(0).picPath, picture);
    // Splitting at each blank leaves an empty text before and after, three in all.
    QVERIFY(provider.addEmoticon(dir + QStringLiteral("b.png"), QStringLiteral(" ;) "), GrinmarkProvider::DoNotCopy));
    QCOMPARE(provider.emoticonsMap().value(dir + QStringLiteral("b.png")), QStringList({QString(), QStringLiteral(";)"), QString()}));
    // Adding changes the provider only; the file keeps its bytes until save().
    QCOMPARE(readFile(path), before);

    provider.save();
    const QByteArray saved = readFile(path);
    QVERIFY2(saved.startsWith("<?xml version='1.0' encoding='UTF-8'?>\n<!DOCTYPE plist PUBLIC '-//Apple Computer//DTD PLIST 1.0//EN'")
                 && saved.contains("gone.png"),
             saved.constData());
    // The key is the bare file name, without the directory. Twelve spaces are three levels of
    // four: plist, outer dictionary, Emoticons.
    QVERIFY2(saved.contains("            <key>new.face.png</key>\n"
                            "            <dict>\n"
                            "                <key>Equivalents</key>\n"
                            "                <array>\n"
                            "                    <string>:)</string>\n"
                            "                    <string>:-)</string>\n"
                            "                </array>\n"
                            "                <key>Name</key>\n"
                            "                <string>new</string>\n"
                            "            </dict>\n"),
             saved.constData());
    QVERIFY2(saved.contains("<array>\n                    <string></string>\n                    <string>;)</string>\n"
                            "                    <string></string>\n                </array>"),
             saved.constData());

    // the texts must come in stored order
    QVERIFY(!provider.removeEmoticon(QStringLiteral(":-) :)")));
    QVERIFY(provider.removeEmoticon(QStringLiteral(":) :-)")));
    QVERIFY(!provider.emoticonsMap().contains(picture));
    // The parser must forget the texts along with the map, so the same input is now plain text.
    QCOMPARE(provider.tokenize(QStringLiteral(":-)"), GrinmarkTheme::RelaxedParse).value(0).type, GrinmarkTheme::Text);
    QVERIFY(provider.removeEmoticon(QStringLiteral(":a")));
    // A second removal finds nothing and has to say so.
    QVERIFY(!provider.removeEmoticon(QStringLiteral(":a")));
    provider.save();
    const QByteArray after = readFile(path);
    QVERIFY(!after.contains("new.face.png"));
    QVERIFY(!after.contains("<key>a.png</key>"));
    QVERIFY(!after.contains(":a<"));

    GrinmarkTheme reloaded = newProvider();
    QVERIFY(reloaded.loadTheme(path));
    // The empty texts come back from the file as they were stored. gone.png is missing here
    // because its picture is.
    QCOMPARE(relativeMap(reloaded), Map({{QStringLiteral("user:/emoticons/Edit/b.png"), {QString(), QStringLiteral(";)"), QString()}}}));
}

void tst_AdiumEmoticons::removeSkipsAKeyWithoutEntry()
{
    // the second a.png names no entry: the next key comes first
    const QString path = writeTheme(QStringLiteral("Dangling"),
                                    s_prolog + set(entry("a.png", "<string>:a</string>") + "<key>a.png</key>"
                                                   + entry("b.png", "<string>:b</string>")),
                                    {QStringLiteral("a.png"), QStringLiteral("b.png")});
    GrinmarkTheme provider = newProvider();
    QVERIFY(provider.loadTheme(path));
    // Pairing the second a.png with the next dictionary would delete the entry of b.png. The
    // removal must take the first key with its own dictionary, which is why b.png has to be there
    // after reloading.
    QVERIFY(provider.removeEmoticon(QStringLiteral(":a")));
    QVERIFY(!provider.emoticonsMap().contains(m_data + QStringLiteral("/emoticons/Dangling/a.png")));
    provider.save();
    GrinmarkTheme reloaded = newProvider();
    QVERIFY(reloaded.loadTheme(path));
    QCOMPARE(relativeMap(reloaded), Map({{QStringLiteral("user:/emoticons/Dangling/b.png"), {QStringLiteral(":b")}}}));
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_AdiumEmoticons)
#include "tst_adiumemoticons.moc"
