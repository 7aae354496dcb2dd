/*
 * Checks the facetpack_pidgin provider through GrinmarkTheme and the Grinmark manager: reading a
 * line-based theme file, changing it and writing it back. A typical test writes a theme directory,
 * loads it with a new provider, then compares the map, the tokens or the bytes on disk. Additions
 * and removals stay in memory until save(), so tests that care about the file read it again
 * afterwards. Slots ending in _data supply the rows for the slot of the same name. An expected
 * warning has to be announced before the call that prints it, because QTest fails when an
 * announced message does not arrive.
 */
#include "providertest.h"
#include "testhelpers.h"

#include <grinmark.h>
#include <grinmarkprovider.h>

#include <vxpluginloader.h>
#include <vxpluginmetadata.h>
#include <vxservice.h>

#include <QDir>
#include <QFile>
#include <QtTest>

using GrinmarkTesting::readFile;
using GrinmarkTesting::writeFile;

// QtTest runs the private slots in the order they are declared and calls a _data slot just before
// its test, not as a test of its own.
class tst_PidginEmoticons : public ProviderTest
{
    Q_OBJECT
public:
    // The plugin id must match the one createdThroughTheManager() looks up, and the file name the
    // one its metadata declares.
    tst_PidginEmoticons()
        : ProviderTest(QStringLiteral("facetpack_pidgin"), QStringLiteral("theme"))
    {
    }

protected:
    QByteArray themeFile(const QList<ThemeEmoticon> &emoticons) const override;
    // Expected bytes of a new theme called "Brand New": the name fills both Name and Description.
    // There is no Icon line yet, since that only comes with save().
    QByteArray newThemeFile() const override
    {
        return "Name=Brand New\nDescription=Brand New\nAuthor=\n\n[default]\n";
    }

private Q_SLOTS:
    void load_data();
    void load();
    void picturesFollowTheThemeName();
    void edit();
    void iconLine_data();
    void iconLine();
    void newThemeSavedAgain();
    void defaultHeaderForAdding_data();
    void defaultHeaderForAdding();
    void addRefusesLinesThatDoNotReadBack_data();
    void addRefusesLinesThatDoNotReadBack();
    void noSaveOverAFileNotReadWhole_data();
    void noSaveOverAFileNotReadWhole();
    void servedByTheManager_data();
    void servedByTheManager();
    void createdThroughTheManager();
};

// Builds one line per emoticon below the header: picture a.png with texts ":a" and ":A" gives
// "a.png :a :A". Nothing is escaped, so a blank inside a picture name or a text would split it in
// two when read.
QByteArray tst_PidginEmoticons::themeFile(const QList<ThemeEmoticon> &emoticons) const
{
    QByteArray content = "[default]\n";
    for (const ThemeEmoticon &emoticon : emoticons)
        content += emoticon.picture.toUtf8() + ' ' + emoticon.texts.join(QLatin1Char(' ')).toUtf8() + '\n';
    return content;
}

// Each row gives the file's bytes, the pictures created for it, whether loading succeeds and the
// expected map. In the map "user:" stands for the user data directory, and the empty key collects
// texts whose picture can't be used.
void tst_PidginEmoticons::load_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<Map>("map");

    const QString t = QStringLiteral("user:/emoticons/T/");
    const QStringList both{QStringLiteral("a.png"), QStringLiteral("b.png")};
    const Map a{{t + QStringLiteral("a.png"), {QStringLiteral(":a")}}};
    const Map b{{t + QStringLiteral("b.png"), {QStringLiteral(":b")}}};
    const Map ab{{t + QStringLiteral("a.png"), {QStringLiteral(":a")}}, {t + QStringLiteral("b.png"), {QStringLiteral(":b")}}};

    // Only lines of the [default] section count: the header fields, the comment and the XMPP and
    // AIM sections leave no trace. Tabs and runs of blanks both separate, and the "! " before
    // wink.png is dropped while its text stays.
    QTest::newRow("a theme as they come")
        << QByteArray("Name=Real\nDescription=As they come\nIcon=smile.png\nAuthor=Someone\n\n# faces\n[default]\n"
                      "smile.png   :)  :-)\n! wink.png  ;)\ncool.png\t8-)\tB-)\nback.png :\\ \\o/\n\n"
                      "[XMPP]\nsmile.png :xmpp\n[AIM]\nwink.png ;aim\n")
        << QStringList{QStringLiteral("smile.png"), QStringLiteral("wink.png"), QStringLiteral("cool.png"),
                       QStringLiteral("back.png")}
        << true
        << Map{{t + QStringLiteral("smile.png"), {QStringLiteral(":)"), QStringLiteral(":-)")}},
               {t + QStringLiteral("wink.png"), {QStringLiteral(";)")}},
               {t + QStringLiteral("cool.png"), {QStringLiteral("8-)"), QStringLiteral("B-)")}},
               {t + QStringLiteral("back.png"), {QStringLiteral(":\\"), QStringLiteral("\\o/")}}};
    // The blank before "#b.png" makes the picture name empty, so "#b.png" itself becomes a text
    // next to ":b" under the empty key. The last line has no line feed and still counts.
    QTest::newRow("comments only in column 0")
        << QByteArray("[default]\n#a.png :a\n #b.png :b\nc.png :c") << QStringList{QStringLiteral("c.png")} << true
        << Map{{QString(), {QStringLiteral("#b.png"), QStringLiteral(":b")}},
               {t + QStringLiteral("c.png"), {QStringLiteral(":c")}}};
    // "[ XMPP ]" with blanks around it still ends the default section: b.png exists but gets no
    // entry.
    QTest::newRow("headers with blanks") << QByteArray("  [default]\t\na.png :a\n [ XMPP ] \nb.png :b") << both << true << a;
    QTest::newRow("header in capitals") << QByteArray("[DeFault]\na.png :a") << both << true << a;
    // Before the first header no section is open, so a.png is passed over although it exists.
    QTest::newRow("lines before any header") << QByteArray("a.png :a\n[default]\nb.png :b") << both << true << b;
    // The MSN lines must neither replace ":a" nor add ":msn"; reading resumes when a second
    // default header comes.
    QTest::newRow("default section reopened") << QByteArray("[default]\na.png :a\n[MSN]\na.png :msn\nb.png :b\n[Default]\nb.png :b")
                                              << both << true << ab;
    // A missing section is not an error: loading succeeds with an empty map.
    QTest::newRow("no default section") << QByteArray("Name=x\n[XMPP]\na.png :a\n") << both << true << Map();
    QTest::newRow("empty file") << QByteArray() << both << true << Map();
    // Texts of a missing picture are kept under the empty key instead of being dropped.
    QTest::newRow("missing picture under the empty path")
        << QByteArray("[default]\ngone.png :g\na.png :a") << both << true
        << Map{{t + QStringLiteral("a.png"), {QStringLiteral(":a")}}, {QString(), {QStringLiteral(":g")}}};
    QTest::newRow("leading blank: no picture")
        << QByteArray("[default]\n a.png :a") << both << true << Map{{QString(), {QStringLiteral("a.png"), QStringLiteral(":a")}}};
    // Neither line leaves an entry, not even under the empty key.
    QTest::newRow("bang with nothing after it") << QByteArray("[default]\n!\n! \na.png :a") << both << true << a;
    QTest::newRow("line without texts") << QByteArray("[default]\nb.png\na.png :a") << both << true << a;
    // The picture really is created in the neighbouring directory, so the empty key shows that the
    // path was refused, not that the file was missing.
    QTest::newRow("picture outside the theme")
        << QByteArray("[default]\n../Other/x.png :x\na.png :a") << QStringList{QStringLiteral("a.png"), QStringLiteral("../Other/x.png")}
        << true << Map{{t + QStringLiteral("a.png"), {QStringLiteral(":a")}}, {QString(), {QStringLiteral(":x")}}};
    // The carriage return must not stick to the text, which would then be ":a\r" and never match.
    QTest::newRow("CRLF line ends") << QByteArray("[default]\r\na.png :a\r\n") << both << true << a;
    // The bytes e2 98 ba are U+263A; the second text is one three-byte character twice, with an
    // underscore between.
    QTest::newRow("UTF-8 texts")
        << QByteArray("[default]\na.png \xe2\x98\xba \xe0\xb2\xa0_\xe0\xb2\xa0") << both << true
        << Map{{t + QStringLiteral("a.png"), {QString(QChar(0x263a)), QString::fromUtf8("\xe0\xb2\xa0_\xe0\xb2\xa0")}}};
    // A lone e9 byte is not valid UTF-8 and turns into the replacement character. Loading still
    // succeeds; noSaveOverAFileNotReadWhole() covers what this means for saving.
    QTest::newRow("not UTF-8")
        << QByteArray("[default]\na.png :a caf\xe9") << both << true
        << Map{{t + QStringLiteral("a.png"), {QStringLiteral(":a"), QStringLiteral("caf") + QChar(QChar::ReplacementCharacter)}}};
    // The text is 300001 characters long and must arrive in one piece, with the text after it
    // still found.
    const QString longText = QStringLiteral(":") + QString(300000, QLatin1Char('x'));
    QTest::newRow("long line") << QByteArray("[default]\na.png " + longText.toLatin1() + " :a") << both << true
                               << Map{{t + QStringLiteral("a.png"), {longText, QStringLiteral(":a")}}};

    // The head is 20 bytes, so 8388588 filler bytes make exactly 8388608, the largest size
    // accepted. One more byte is refused. The filler continues a comment line and so can't change
    // the map.
    const QByteArray head = "[default]\na.png :a\n#";
    const QByteArray full = head + QByteArray(8 * 1024 * 1024 - head.size(), 'x');
    QTest::newRow("8 MiB") << full << both << true << a;
    QTest::newRow("larger than 8 MiB") << full + 'x' << both << false << Map();
}

// Loads one row and compares the map. A key that is not in the map gives an empty list, so the
// loop over unplaced texts does nothing for rows without them.
void tst_PidginEmoticons::load()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, pictures);
    QFETCH(bool, loaded);
    QFETCH(Map, map);

    const QString path = writeTheme(QStringLiteral("T"), content, pictures);
    GrinmarkTheme provider = newProvider();
    if (!loaded)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("T/theme\" refused: \"the file is larger than 8 MiB\"$")));
    QCOMPARE(provider.loadTheme(path), loaded);
    QCOMPARE(relativeMap(provider), map);
    // the texts of a picture that is not there stay text
    for (const QString &text : map.value(QString()))
        QCOMPARE(provider.tokenize(text, GrinmarkTheme::RelaxedParse).value(0).type, GrinmarkTheme::Text);
    // These hold for refused files as well: name, file name and directory are set even when
    // loadTheme() returns false.
    QCOMPARE(provider.themeName(), QStringLiteral("T"));
    QCOMPARE(provider.fileName(), QStringLiteral("theme"));
    QCOMPARE(provider.themePath(), m_data + QStringLiteral("/emoticons/T"));
}

// The same theme name exists in the user and the system directory. u.png is in both and must come
// from the user's; s.png is only in the system's and is found there as a fallback.
void tst_PidginEmoticons::picturesFollowTheThemeName()
{
    const QByteArray content = "[default]\nu.png :u\ns.png :s\n";
    writeTheme(QStringLiteral("Both"), content, {QStringLiteral("u.png"), QStringLiteral("s.png")}, m_system);
    writeTheme(QStringLiteral("Both"), content, {QStringLiteral("u.png")});
    // a copy of the file outside the data directories still finds its pictures by the theme's name
    const QString elsewhere = writeTheme(QStringLiteral("Both"), content, {}, m_home.filePath(QStringLiteral("elsewhere")));
    GrinmarkTheme provider = newProvider();
    QVERIFY(provider.loadTheme(elsewhere));
    QCOMPARE(relativeMap(provider), Map({{QStringLiteral("user:/emoticons/Both/u.png"), {QStringLiteral(":u")}},
                                         {QStringLiteral("system:/emoticons/Both/s.png"), {QStringLiteral(":s")}}}));
}

// Takes one theme through adding, removing, saving and reloading. The order matters: the expected
// file depends on c being added before d, and on ":a" being removed before the save.
void tst_PidginEmoticons::edit()
{
    const QString path = writeTheme(QStringLiteral("Edit"),
                               "Name=Edit\nDescription=d\nAuthor=\n# keep me\n\n[default]\na.png :a\nb.png\t:b\n[XMPP]\na.png :x\n",
                               {QStringLiteral("a.png"), QStringLiteral("b.png")});
    const QByteArray before = readFile(path);
    const QString c = writePicture(m_home.filePath(QStringLiteral("sources/c.png")));
    const QString d = writePicture(m_home.filePath(QStringLiteral("sources/d.png")));
    GrinmarkTheme provider = newProvider();
    QVERIFY(provider.loadTheme(path));
    const QString a = m_data + QStringLiteral("/emoticons/Edit/a.png");

    // The picture is copied into the theme, but until a reload the map uses the source path as its
    // key, not the path of the copy.
    QVERIFY(provider.addEmoticon(c, QStringLiteral(":) :-)"), GrinmarkProvider::Copy));
    QVERIFY(QFile::exists(m_data + QStringLiteral("/emoticons/Edit/c.png")));
    QCOMPARE(provider.emoticonsMap().value(c), QStringList({QStringLiteral(":)"), QStringLiteral(":-)")}));
    QCOMPARE(provider.tokenize(QStringLiteral(":-)"), GrinmarkTheme::RelaxedParse).value(0).picPath, c);
    // the text goes to the file as it is, and to the map split at single blanks
    QVERIFY(provider.addEmoticon(d, QStringLiteral(" ;)  ;-) "), GrinmarkProvider::Copy));
    // Splitting " ;)  ;-) " at every single blank gives five pieces, three of them empty.
    QCOMPARE(provider.emoticonsMap().value(d),
             QStringList({QString(), QStringLiteral(";)"), QString(), QStringLiteral(";-)"), QString()}));
    // Adding has copied pictures but must not have touched the theme file.
    QCOMPARE(readFile(path), before);

    // The texts have to be given in their stored order, ":) :-)".
    QVERIFY(!provider.removeEmoticon(QStringLiteral(":-) :)")));
    // split at single blanks, the tab-separated line names no picture "b.png"
    QVERIFY(!provider.removeEmoticon(QStringLiteral(":b")));
    // Removal takes the line and the text used for parsing, but the entry stays in the map. A
    // second removal fails all the same, so the map alone does not tell what can still be removed.
    QVERIFY(provider.removeEmoticon(QStringLiteral(":a")));
    QCOMPARE(provider.emoticonsMap().value(a), QStringList{QStringLiteral(":a")});
    QCOMPARE(provider.tokenize(QStringLiteral(":a"), GrinmarkTheme::RelaxedParse).value(0).type, GrinmarkTheme::Text);
    QVERIFY(!provider.removeEmoticon(QStringLiteral(":a")));

    provider.save();
    // The Icon line names the picture of the map's first entry. Working it out from the provider
    // keeps the test independent of the map's order.
    const QString icon = QFileInfo(provider.emoticonsMap().constBegin().key()).fileName();
    // New lines go directly below the header, so d.png, added last, comes first. The comment, the
    // tab and the XMPP line for a.png survive, and the final line feed is dropped.
    const QByteArray saved = "Name=Edit\nDescription=d\nIcon=" + icon.toUtf8()
        + "\nAuthor=\n# keep me\n\n[default]\nd.png  ;)  ;-) \nc.png :) :-)\nb.png\t:b\n[XMPP]\na.png :x";
    QCOMPARE(readFile(path), saved);
    // Saving again must change nothing: no second Icon line and no further loss at the end.
    provider.save();
    QCOMPARE(readFile(path), saved);

    GrinmarkTheme reloaded = newProvider();
    QVERIFY(reloaded.loadTheme(path));
    const QString e = QStringLiteral("user:/emoticons/Edit/");
    // Read from disk, the doubled blanks around the texts of d.png no longer give empty entries,
    // and the tab-separated b.png line is read as usual.
    QCOMPARE(relativeMap(reloaded), Map({{e + QStringLiteral("b.png"), {QStringLiteral(":b")}},
                                         {e + QStringLiteral("c.png"), {QStringLiteral(":)"), QStringLiteral(":-)")}},
                                         {e + QStringLiteral("d.png"), {QStringLiteral(";)"), QStringLiteral(";-)")}}}));
}

// Each row holds a file before and after save(). All of them also show that the final line feed is
// not written back.
void tst_PidginEmoticons::iconLine_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("saved");

    // The key is found in any case: "description=" is enough to place the Icon line right below
    // it.
    QTest::newRow("after the description") << QByteArray("Name=N\ndescription=D\nAuthor=\n[default]\na.png :a\n")
                                           << QByteArray("Name=N\ndescription=D\nIcon=a.png\nAuthor=\n[default]\na.png :a");
    QTest::newRow("first without a description") << QByteArray("[default]\na.png :a")
                                                  << QByteArray("Icon=a.png\n[default]\na.png :a");
    // An existing Icon line is kept as it stands, even when it names a picture the theme does not
    // use.
    QTest::newRow("one in other case already") << QByteArray("ICON=z.png\n[default]\na.png :a\n")
                                               << QByteArray("ICON=z.png\n[default]\na.png :a");
    // Without an emoticon to take a picture from, the line is still written, with nothing after
    // the equals sign.
    QTest::newRow("no emoticons") << QByteArray("Description=D\n[default]\n") << QByteArray("Description=D\nIcon=\n[default]");
    // Line ends are not preserved: the file is written back with plain line feeds.
    QTest::newRow("CRLF line ends") << QByteArray("Description=D\r\n[default]\r\na.png :a\r\n")
                                    << QByteArray("Description=D\nIcon=a.png\n[default]\na.png :a");
}

// save() reports nothing itself, so saveError() is checked as well. The second save meets the Icon
// line written by the first and must leave the file alone.
void tst_PidginEmoticons::iconLine()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, saved);
    const QString path = writeTheme(QStringLiteral("Icon"), content, {QStringLiteral("a.png")});
    GrinmarkTheme provider = newProvider();
    QVERIFY(provider.loadTheme(path));
    provider.save();
    QCOMPARE(saveError(), QString());
    QCOMPARE(readFile(path), saved);
    provider.save();
    QCOMPARE(readFile(path), saved);
}

// Follows a new theme through its first saves. The name is set before createNew(), which uses it
// for both the directory and the header, and writes the file at once.
void tst_PidginEmoticons::newThemeSavedAgain()
{
    const QString name = QStringLiteral("Brand N\u00ebw");
    GrinmarkTheme provider = newProvider();
    provider.setThemeName(name);
    provider.createNew();
    const QString path = m_data + QStringLiteral("/emoticons/") + name + QStringLiteral("/theme");
    QCOMPARE(readFile(path), QByteArray("Name=Brand N\xc3\xabw\nDescription=Brand N\xc3\xabw\nAuthor=\n\n[default]\n"));

    GrinmarkTheme loaded = newProvider();
    QVERIFY(loaded.loadTheme(path));
    QCOMPARE(loaded.emoticonsMap().size(), 0);
    loaded.save();
    // The first save adds an empty Icon line and drops the final line feed, so "[default]" is now
    // the last line.
    QCOMPARE(readFile(path), QByteArray("Name=Brand N\xc3\xabw\nDescription=Brand N\xc3\xabw\nIcon=\nAuthor=\n\n[default]"));
    // x.png is never created: with DoNotCopy the picture need not exist.
    QVERIFY(loaded.addEmoticon(m_home.filePath(QStringLiteral("x.png")), QStringLiteral(":x"), GrinmarkProvider::DoNotCopy));
    loaded.save();
    // The icon stays empty although there is an emoticon now, because the line is already there.
    // The new emoticon starts a line of its own after the header.
    QCOMPARE(readFile(path),
             QByteArray("Name=Brand N\xc3\xabw\nDescription=Brand N\xc3\xabw\nIcon=\nAuthor=\n\n[default]\nx.png :x"));
}

void tst_PidginEmoticons::defaultHeaderForAdding_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("added");

    QTest::newRow("in capitals") << QByteArray("[DeFault]") << true;
    // the reader takes it, but adding wants the bare line
    QTest::newRow("with a blank before it") << QByteArray(" [default]") << false;
}

// Both headers load, yet adding succeeds only for the bare one, in any case. The removal at the
// end proves that the section was recognised in both rows.
void tst_PidginEmoticons::defaultHeaderForAdding()
{
    QFETCH(QByteArray, header);
    QFETCH(bool, added);
    const QString path = writeTheme(QStringLiteral("Header"), header + "\na.png :a", {QStringLiteral("a.png")});
    GrinmarkTheme provider = newProvider();
    QVERIFY(provider.loadTheme(path));
    QCOMPARE(provider.addEmoticon(m_home.filePath(QStringLiteral("x.png")), QStringLiteral(":x"), GrinmarkProvider::DoNotCopy),
             added);
    // both open the section for removing
    QVERIFY(provider.removeEmoticon(QStringLiteral(":a")));
}

// Each row would produce a line that reads back as something else, so addEmoticon() has to refuse
// it.
void tst_PidginEmoticons::addRefusesLinesThatDoNotReadBack_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("text");

    // "big grin.png :D" would read back as picture "big" with the texts "grin.png" and ":D".
    QTest::newRow("blank in the file name") << QStringLiteral("big grin.png") << QStringLiteral(":D");
    QTest::newRow("file name read as a comment") << QStringLiteral("#x.png") << QStringLiteral(":x");
    // The mark would be stripped from "! :!", leaving ":!" as a picture without texts.
    QTest::newRow("file name read as the hiding mark") << QStringLiteral("!") << QStringLiteral(":!");
    // With an empty text the line is just the bracketed name, which would end the default section.
    QTest::newRow("line read as a header") << QStringLiteral("[x]") << QString();
    // The second half would become a header of its own and move the lines below it out of the
    // default section.
    QTest::newRow("line feed in the text") << QStringLiteral("n.png") << QStringLiteral(":n\n[XMPP]");
    QTest::newRow("carriage return in the text") << QStringLiteral("n.png") << QStringLiteral(":n\r:m");
}

// Asks for a copy on purpose: a refusal must leave the map empty and no picture behind.
void tst_PidginEmoticons::addRefusesLinesThatDoNotReadBack()
{
    QFETCH(QString, fileName);
    QFETCH(QString, text);
    const QString path = writeTheme(QStringLiteral("Strict"), "[default]\n");
    const QString source = writePicture(m_home.filePath(QStringLiteral("sources/")) + fileName);
    GrinmarkTheme provider = newProvider();
    QVERIFY(provider.loadTheme(path));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^A theme file can't hold the picture")));
    QVERIFY(!provider.addEmoticon(source, text, GrinmarkProvider::Copy));
    QVERIFY(provider.emoticonsMap().isEmpty());
    // Hidden files are listed too, so a leftover with a leading dot would also show.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("theme")});
}

// Two ways to hold less than the file does: bytes lost in decoding, where loading succeeds, and a
// file over the size limit, where it fails. Writing either back would destroy content.
void tst_PidginEmoticons::noSaveOverAFileNotReadWhole_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("warning");

    QTest::newRow("not in the encoding") << QByteArray("[default]\na.png :a\ncaf\xe9.png :cafe\n") << true
                                         << QStringLiteral("Lossy/theme\" was not read without loss, not saving over it$");
    QTest::newRow("refused load") << "[default]\na.png :a\n#" + QByteArray(8 * 1024 * 1024, 'x') << false
                                  << QStringLiteral("Lossy/theme\" was not loaded, not saving over it$");
}

// The warning and saveError() are the only signs of the refusal, as save() returns nothing. The
// file must stay the same byte for byte.
void tst_PidginEmoticons::noSaveOverAFileNotReadWhole()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, loaded);
    QFETCH(QString, warning);
    const QString path = writeTheme(QStringLiteral("Lossy"), content, {QStringLiteral("a.png")});
    GrinmarkTheme provider = newProvider();
    if (!loaded)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused: ")));
    QCOMPARE(provider.loadTheme(path), loaded);
    // Gives save() a change to write. The result is ignored, as only the file matters here.
    provider.addEmoticon(m_home.filePath(QStringLiteral("more.png")), QStringLiteral(":more"), GrinmarkProvider::DoNotCopy);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    provider.save();
    QCOMPARE(readFile(path), content);
    QVERIFY(!saveError().isEmpty());
}

// With both files in one directory the manager is expected to choose emoticons.xml.
void tst_PidginEmoticons::servedByTheManager_data()
{
    QTest::addColumn<bool>("withNative");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("a theme file alone") << false << QStringLiteral("theme");
    QTest::newRow("beside an emoticons.xml") << true << QStringLiteral("emoticons.xml");
}

// The text is ":a" in the theme file and ":A" in the XML file, so the parsed result shows which of
// the two was really read, beyond the reported file name.
void tst_PidginEmoticons::servedByTheManager()
{
    QFETCH(bool, withNative);
    QFETCH(QString, fileName);
    const QString path = writeTheme(QStringLiteral("Served"), "Name=Served\n[default]\na.png :a\n", {QStringLiteral("a.png")});
    if (withNative) {
        QVERIFY(writeFile(QFileInfo(path).absolutePath() + QStringLiteral("/emoticons.xml"),
                          "<messaging-emoticon-map><emoticon file=\"a.png\"><string>:A</string></emoticon></messaging-emoticon-map>"));
    }
    Grinmark manager;
    const GrinmarkTheme served = manager.theme(QStringLiteral("Served"));
    QVERIFY(!served.isNull());
    QCOMPARE(served.fileName(), fileName);
    const QString html = served.parseEmoticons(withNative ? QStringLiteral(":A") : QStringLiteral(":a"),
                                               GrinmarkTheme::RelaxedParse);
    QVERIFY2(html.contains(QLatin1String("src=\"file://") + m_data + QLatin1String("/emoticons/Served/a.png\"")), qPrintable(html));
}

// Creates a theme from the plugin's metadata instead of a prepared file, then fetches it again by
// name from the same manager.
void tst_PidginEmoticons::createdThroughTheManager()
{
    // When no plugin matches, value(0) gives empty metadata, which isValid() below turns into a
    // clear failure.
    const VxPluginMetaData pidgin = VxPluginLoader::findPlugins(QStringLiteral("zorvel/emoticonsthemes"),
        [](const VxPluginMetaData &p) { return p.pluginId() == QLatin1String("facetpack_pidgin"); }).value(0);
    QVERIFY(pidgin.isValid());
    // Has to agree with the file name the created theme reports further down.
    QCOMPARE(pidgin.rawData().value(QStringLiteral("X-ORMEL-EmoticonsFileName")).toString(), QStringLiteral("theme"));
    QCOMPARE(pidgin.rawData().value(QStringLiteral("X-ORMEL-Priority")).toInt(), 7);

    Grinmark manager;
    QVERIFY(!manager.newTheme(QStringLiteral("Made"), VxService::fromPluginMetaData(pidgin)).isNull());
    GrinmarkTheme made = manager.theme(QStringLiteral("Made"));
    QCOMPARE(made.fileName(), QStringLiteral("theme"));
    QVERIFY(made.addEmoticon(writePicture(m_home.filePath(QStringLiteral("m.png"))), QStringLiteral(":m"), GrinmarkProvider::Copy));
    made.save();
    // Only the end is compared: the emoticon directly below the header, without a final line feed.
    QVERIFY(readFile(m_data + QStringLiteral("/emoticons/Made/theme")).endsWith("[default]\nm.png :m"));
}

// Starts a QCoreApplication, so no test here may need a GUI. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(tst_PidginEmoticons)
#include "tst_pidginemoticons.moc"
