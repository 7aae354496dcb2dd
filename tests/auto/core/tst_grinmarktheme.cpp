/*
 * Checks how a theme cuts a text into Text and Image tokens and how it puts the picture elements
 * into HTML. The tests wrap a provider in a GrinmarkTheme, parse a text and compare the result
 * either with an answer written into a data table or with referenceTokenize, a second parser that
 * works from the same provider. initTestCase fills the shared providers and stores the strict
 * parse mode, and Qt Test runs it before the other slots, which count on both. Tests that edit an
 * index or need unusual texts build a provider of their own, so the shared ones stay as
 * initTestCase left them.
 */
#include "referenceparser.h"
#include "testhelpers.h"
#include "testprovider.h"

#include <grinmark.h>
#include <grinmarktheme.h>

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

// The data tables have columns of parse modes, and QTest::addColumn takes only types that QVariant
// can hold. The declaration has to come before the first use of the type in such a column.
Q_DECLARE_METATYPE(GrinmarkTheme::ParseMode)

// Text tokens as [text], Image tokens as {text}.
static QString describe(const Tokens &tokens)
{
    // A list without tokens gives an empty string, while one empty Text token gives "[]"; the
    // "empty" row of tokenize depends on that difference. Picture paths and elements are left out,
    // so tests that care about them compare the tokens themselves as well.
    QString out;
    for (const GrinmarkTheme::Token &t : tokens) {
        if (t.type == GrinmarkTheme::Text)
            out += QLatin1Char('[') + t.text + QLatin1Char(']');
        else if (t.type == GrinmarkTheme::Image)
            out += QLatin1Char('{') + t.text + QLatin1Char('}');
        else
            out += QLatin1Char('?');
    }
    return out;
}

// Themes are built on the addresses of the provider members and go out of scope while the members
// live on, so the tests count on a theme leaving its provider undeleted. Each slot with a table is
// paired with its _data slot by name; renaming one without the other cuts the link.
class tst_GrinmarkTheme : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void tokenize_data();
    void tokenize();
    void nullTheme();
    void parseEmoticons_data();
    void parseEmoticons();
    void defaultModeIsTheStoredOne();
    void tooLongResult_data();
    void tooLongResult();
    void matchesTheObviousScan_data();
    void matchesTheObviousScan();
    void copiesShareTheProvider();
    void indexChangesAfterParsing();
    void veryLongText();
    void walksAlongRuns_data();
    void walksAlongRuns();
    void strictAfterSpaces_data();
    void strictAfterSpaces();

private:
    // Keeps the settings that the tests read; the directory is deleted together with the test
    // object.
    QTemporaryDir m_home;
    TestProvider m_small; // the five emoticons of the parser's classic cases
    TestProvider m_large; // buckets big enough to be searched by hashing
    TestProvider m_quote; // an emoticon that begins with a quote, which a tag may hold too
    TestProvider m_entities; // more escaped texts that begin with "&" than are compared at once
    TestProvider m_noEntity; // none that begins with "&"
    TestProvider m_codes; // "(name)" codes, which the skip judges by their third unit too
    TestProvider m_named; // texts that begin inside an entity or at its ";", which its "&" passes over
};

// The picture for texts where a test does not need to tell by the path which text was found.
static const QString s_pic = QStringLiteral("/t/p.png");

void tst_GrinmarkTheme::initTestCase()
{
    // When a check fails here, Qt Test runs none of the test functions, so they can take the
    // directory, the stored mode and the filled providers for granted.
    QVERIFY2(m_home.isValid(), qPrintable(m_home.errorString()));
    // The XDG directories are moved before the settings file is written below them, so that the
    // mode comes from this file and not from the account that runs the tests.
    // defaultModeIsTheStoredOne checks that the value 1 arrives as StrictParse.
    GrinmarkTesting::setXdgDirs(m_home);
    // the system-wide mode for DefaultParse: strict
    QVERIFY(GrinmarkTesting::writeFile(m_home.filePath(QStringLiteral("config/vxglobals")), "[Emoticons]\nparseMode=1\n"));

    // Small, but with the awkward cases: ":)" is the beginning of ":))", so the longest has to
    // win, and ">:(" and "<3" read differently once escaped for HTML.
    const QStringList classic = {QStringLiteral(":)"), QStringLiteral(":))"), QStringLiteral(":-)"),
                                 QStringLiteral(">:("), QStringLiteral("<3")};
    // Each text gets a picture of its own, named by the hash of the text, so that a mixed-up match
    // shows in the element and not just in the token text.
    for (const QString &text : classic)
        m_small.add(QStringLiteral("/t/") + QString::number(qHash(text)) + QStringLiteral(".png"), {text});

    for (const QString &text : classic)
        m_large.add(s_pic, {text});
    QStringList texts;
    // Twenty letters, each after ":" and after ":-", make 40 texts that begin with the same unit.
    for (char c = 'a'; c <= 't'; ++c)
        texts << QStringLiteral(":") + QLatin1Char(c) << QStringLiteral(":-") + QLatin1Char(c);
    // These 40 emoji share the high surrogate 0xD83D and differ only in the low one, 0xDE00 to
    // 0xDE27, so the first unit alone tells nothing about which of them a text holds.
    for (uint emoji = 0x1F600; emoji < 0x1F628; ++emoji)
        texts << QString::fromUcs4(&emoji, 1);
    // The doubled emoji begins with a text that is already in the list. "(run)" and "(runrun" part
    // at their fifth unit, and "(runrun" in turn is the beginning of "(runrunrunrun)", so a walk
    // along that one may have to fall back to the shorter text.
    texts << QStringLiteral("\U0001F600\U0001F600") << QStringLiteral("\U0001F468\u200D\U0001F469")
          << QStringLiteral("&amp;&amp;") << QStringLiteral("<<") << QStringLiteral("\"q\"")
          // runs of units without a branch, compared at once, with needles ending inside them
          << QStringLiteral("(run)") << QStringLiteral("(runrun") << QStringLiteral("(runrunrunrun)");
    // a deep path, so that the theme's elements are many enough to be kept in one block
    m_large.add(QStringLiteral("/t/") + QStringLiteral("deep/").repeated(100) + QStringLiteral("large.png"), texts);
    // the same text for a second picture: the first one added wins
    m_large.add(QStringLiteral("/t/second.png"), {QStringLiteral(":a"), QStringLiteral("\U0001F601")});
    // records taken out again leave the buckets as if never added
    const QStringList removed = {QStringLiteral(":a"), QStringLiteral(":zz"), QStringLiteral("\U0001F602"), QStringLiteral("&lt;x")};
    // ":a" and U+1F602 belong to other pictures too, whose records have to survive the removal;
    // ":zz" and "&lt;x" come with this picture alone.
    m_large.add(QStringLiteral("/t/removed.png"), removed);
    // The index and the map are separate stores and are edited one by one. The parser goes by the
    // index, as indexChangesAfterParsing shows by editing nothing else.
    m_large.removeIndexItem(QStringLiteral("/t/removed.png"), removed);
    m_large.removeMapItem(QStringLiteral("/t/removed.png"));
    m_quote.add(QStringLiteral("/t/wink.png"), {QStringLiteral("';)"), QStringLiteral(":)")});
    // Once escaped, ten of these eleven texts begin with "&"; GrinmarkPrefixes, as the scan test
    // fills it, has eight lanes.
    m_entities.add(s_pic, {QStringLiteral("<3"), QStringLiteral("</3"), QStringLiteral("<<"), QStringLiteral(">:("),
                           QStringLiteral(">:)"), QStringLiteral(">_<"), QStringLiteral("\"-\""), QStringLiteral("&x"),
                           QStringLiteral("&&"), QStringLiteral("&#39;s"), QStringLiteral(":)")});
    m_noEntity.add(s_pic, {QStringLiteral(":)"), QStringLiteral(":-)"), QStringLiteral("lt;")});
    // "(ka)" and "(kalo)" agree up to their fourth unit, and "(y)" already ends at its third. The
    // emoji stands once right after the "(" and once after an "a", which puts its high surrogate
    // at the second and at the third unit.
    m_codes.add(s_pic, {QStringLiteral("(ka)"), QStringLiteral("(kalo)"), QStringLiteral("(lo)"), QStringLiteral("(mi)"),
                        QStringLiteral("(nu)"), QStringLiteral("(fi)"), QStringLiteral("(y)"), QStringLiteral("(\u00E9t)"),
                        QStringLiteral("(\U0001F600)"), QStringLiteral("(a\U0001F600"), QStringLiteral(":)"),
                        QStringLiteral(":ka:")});
    // "t;" is the tail of "&lt;", ";)" begins at the last unit of "&amp;" in "&amp;)", and "XD"
    // fills the name in "&XD;". The random pieces of matchesTheObviousScan hold all three cases.
    m_named.add(s_pic, {QStringLiteral("<3"), QStringLiteral("t;"), QStringLiteral(";)"), QStringLiteral("XD"),
                        QStringLiteral(":)")});
}

void tst_GrinmarkTheme::tokenize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("tokens");

    const Mode relaxed = GrinmarkTheme::RelaxedParse;
    const Mode strict = GrinmarkTheme::StrictParse;
    // With SkipHTML the text is taken as HTML: tags are passed over and emoticons are looked up in
    // their escaped form. So "&lt;3" is a heart and "<3" the start of a tag, the reverse of a
    // plain parse.
    const Mode relaxedHtml = relaxed | GrinmarkTheme::SkipHTML;
    const Mode strictHtml = strict | GrinmarkTheme::SkipHTML;

    // An empty text still gives one empty Text token. No token at all is the answer of a null
    // theme, see nullTheme.
    QTest::newRow("empty") << QString() << relaxed << QStringLiteral("[]");
    QTest::newRow("relaxed") << QStringLiteral("Hello :)") << relaxed << QStringLiteral("[Hello ]{:)}");
    QTest::newRow("longest wins") << QStringLiteral(":))") << relaxed << QStringLiteral("{:))}");
    QTest::newRow("relaxed glued") << QStringLiteral(":):)") << relaxed << QStringLiteral("{:)}{:)}");
    QTest::newRow("relaxed inside a word") << QStringLiteral("a:)") << relaxed << QStringLiteral("[a]{:)}");
    // An Image token carries the escaped text even when the input was plain, so joining token
    // texts does not give back a plain input unless the images are unescaped first.
    QTest::newRow("escaped token text") << QStringLiteral(">:(") << relaxed << QStringLiteral("{&gt;:(}");
    QTest::newRow("plain <3") << QStringLiteral("x<3y") << relaxed << QStringLiteral("[x]{&lt;3}[y]");
    QTest::newRow("escaped input, no SkipHTML") << QStringLiteral("&lt;3") << relaxed << QStringLiteral("[&lt;3]");
    QTest::newRow("lone surrogate") << QStringLiteral("\xD83D:)\xDE00") << relaxed
                                    << QStringLiteral("[\xD83D]{:)}[\xDE00]");

    QTest::newRow("strict glued") << QStringLiteral("Hello:)") << strict << QStringLiteral("[Hello:)]");
    QTest::newRow("strict spaced") << QStringLiteral("Hello :)") << strict << QStringLiteral("[Hello ]{:)}");
    QTest::newRow("strict followed by dot") << QStringLiteral(":).") << strict << QStringLiteral("[:).]");
    QTest::newRow("strict before tag") << QStringLiteral(":)<br>") << strict << QStringLiteral("{:)}[<br>]");
    QTest::newRow("strict before entity") << QStringLiteral(":)&nbsp;") << strict << QStringLiteral("{:)}[&nbsp;]");
    QTest::newRow("strict before tab") << QStringLiteral("x :)\t") << strict << QStringLiteral("[x ]{:)}[\t]");
    // The length is passed because the text holds a NUL, at which fromUtf16 would otherwise stop.
    QTest::newRow("strict before nul") << QString::fromUtf16(u":)\0x", 4) << strict
                                       << QStringLiteral("{:)}[") + QChar(0) + QStringLiteral("x]");
    // Neither half qualifies: the first ":)" is followed by ":", and the second comes after ")",
    // which is neither a space nor a ">".
    QTest::newRow("strict twice glued") << QStringLiteral(":):)") << strict << QStringLiteral("[:):)]");
    // After a match the strict rule looks at the first unit of the matched text, not at its last.
    // Here that is the ">" of ">:(", so "<3" may follow directly. In the next row it is ":", and
    // "<3" stays text.
    QTest::newRow("strict >:(<3") << QStringLiteral(">:(<3") << strict << QStringLiteral("{&gt;:(}{&lt;3}");
    QTest::newRow("strict :)<3") << QStringLiteral(":)<3") << strict << QStringLiteral("{:)}[<3]");
    QTest::newRow("strict longest judged alone") << QStringLiteral(":))x") << strict << QStringLiteral("[:))x]");
    QTest::newRow("strict and relaxed") << QStringLiteral("a:)") << (strict | relaxed) << QStringLiteral("[a:)]");

    QTest::newRow("html escaped heart") << QStringLiteral("&lt;3") << relaxedHtml << QStringLiteral("{&lt;3}");
    QTest::newRow("html raw heart is a tag") << QStringLiteral("<3") << relaxedHtml << QStringLiteral("[<3]");
    QTest::newRow("html bold") << QStringLiteral("<b>:)</b>") << relaxedHtml << QStringLiteral("[<b>]{:)}[</b>]");
    // A link is passed over up to its "</a>", so the ":)" inside stays and the one after it is
    // taken. The next row has an "<a>" without attributes, which is a tag like the others, and its
    // content is parsed.
    QTest::newRow("html link") << QStringLiteral("<a href=\"x\">:)</a> :)") << relaxedHtml
                               << QStringLiteral("[<a href=\"x\">:)</a> ]{:)}");
    QTest::newRow("html bare a") << QStringLiteral("<a>:)</a>") << relaxedHtml << QStringLiteral("[<a>]{:)}[</a>]");
    QTest::newRow("html attribute") << QStringLiteral("<img alt=\":)\">") << relaxedHtml
                                    << QStringLiteral("[<img alt=\":)\">]");
    QTest::newRow("html strict after tag") << QStringLiteral("<br>:)") << strictHtml << QStringLiteral("[<br>]{:)}");
    // An entity may come right after a strict emoticon, as in "strict before entity", but not
    // right before one, not even when it stands for a space.
    QTest::newRow("html strict after entity") << QStringLiteral("&nbsp;:)") << strictHtml << QStringLiteral("[&nbsp;:)]");
    QTest::newRow("html entity passed over") << QStringLiteral("&amp;:)") << relaxedHtml << QStringLiteral("[&amp;]{:)}");
    QTest::newRow("html numeric entity") << QStringLiteral("&#39;:)") << relaxedHtml << QStringLiteral("[&#39;]{:)}");
    // An "&" passes over what comes right after it even where no entity begins, so this ":)" is
    // not taken. The rows below show where the passing over ends: at the ";", at a space, or
    // before the "<" of a tag.
    QTest::newRow("html bare ampersand") << QStringLiteral("&:)") << relaxedHtml << QStringLiteral("[&:)]");
    // the entity flag ends with the entity instead of swallowing text up to a far ";"
    QTest::newRow("html entity ends at space") << QStringLiteral("&lt;3 a:( b :) c;") << relaxedHtml
                                               << QStringLiteral("{&lt;3}[ a:( b ]{:)}[ c;]");
    QTest::newRow("html unterminated entity") << QStringLiteral("&amp :) x;") << relaxedHtml
                                              << QStringLiteral("[&amp ]{:)}[ x;]");
    // what an ill-formed entity passes over is never the "<" of a tag
    QTest::newRow("html ampersand before a tag") << QStringLiteral("&<img alt=\":)\">:)") << relaxedHtml
                                                 << QStringLiteral("[&<img alt=\":)\">]{:)}");
    QTest::newRow("html strict ampersand before a tag") << QStringLiteral("&<i alt=\" :)\"> :)") << strictHtml
                                                        << QStringLiteral("[&<i alt=\" :)\"> ]{:)}");
    QTest::newRow("html unterminated tag") << QStringLiteral(":) <b :)") << relaxedHtml << QStringLiteral("{:)}[ <b :)]");
    // a quoted attribute value runs to its closing quote, whatever it holds
    QTest::newRow("html > in double quotes") << QStringLiteral("<i alt=\"> :)\" src=\"x\"> :)") << relaxedHtml
                                             << QStringLiteral("[<i alt=\"> :)\" src=\"x\"> ]{:)}");
    QTest::newRow("html > in single quotes") << QStringLiteral("<i t='>:)\"'>:)") << relaxedHtml
                                             << QStringLiteral("[<i t='>:)\"'>]{:)}");
    QTest::newRow("html spaces around =") << QStringLiteral("<i t =\n\">:)\">:)") << relaxedHtml
                                          << QStringLiteral("[<i t =\n\">:)\">]{:)}");
    // A quote opens a value only where the value begins. Here "x" has already begun it, so the
    // quote is an ordinary unit, the ">" after it closes the tag, and the emoticon is found.
    QTest::newRow("html quote not after =") << QStringLiteral("<i t=x\">:)") << relaxedHtml
                                            << QStringLiteral("[<i t=x\">]{:)}");
    // Without a closing quote the value, and the tag with it, runs to the end of the text, so
    // neither emoticon is taken.
    QTest::newRow("html unclosed quote") << QStringLiteral("<i t=\">:) :)") << relaxedHtml
                                         << QStringLiteral("[<i t=\">:) :)]");
    QTest::newRow("html quoted > in a link") << QStringLiteral("<a t=\"a>\">:)</a>:)") << relaxedHtml
                                             << QStringLiteral("[<a t=\"a>\">:)</a>]{:)}");
}

void tst_GrinmarkTheme::tokenize()
{
    QFETCH(QString, text);
    QFETCH(Mode, mode);
    QFETCH(QString, tokens);

    const GrinmarkTheme theme(&m_small);
    const Tokens result = theme.tokenize(text, mode);
    QCOMPARE(describe(result), tokens);
    // Path and element go together with the type: a Text token has neither, an Image token has
    // both.
    for (const GrinmarkTheme::Token &t : result) {
        QCOMPARE(t.picPath.isEmpty(), t.type == GrinmarkTheme::Text);
        QCOMPARE(t.picHTMLCode.isEmpty(), t.type == GrinmarkTheme::Text);
    }
}

void tst_GrinmarkTheme::nullTheme()
{
    // Both ways to a theme without a provider, the default constructor and a null pointer, have to
    // behave the same.
    for (const GrinmarkTheme &theme : {GrinmarkTheme(), GrinmarkTheme(nullptr)}) {
        QVERIFY(theme.isNull());
        // No tokens at all, whereas parseEmoticons on the next line hands the text back, so that a
        // caller who shows the result loses nothing.
        QVERIFY(theme.tokenize(QStringLiteral("a :)"), GrinmarkTheme::RelaxedParse).isEmpty());
        QCOMPARE(theme.parseEmoticons(QStringLiteral("a :)")), QStringLiteral("a :)"));
        QVERIFY(theme.themeName().isEmpty());
        QVERIFY(theme.emoticonsMap().isEmpty());
        // The elements of a braced list are const, so the calls that would change a theme are made
        // on a copy, which is just as null.
        GrinmarkTheme copy = theme;
        QVERIFY(!copy.loadTheme(QStringLiteral("/t/emoticons.xml")));
        QVERIFY(!copy.addEmoticon(s_pic, QStringLiteral(":)")));
        QVERIFY(!copy.removeEmoticon(QStringLiteral(":)")));
        copy.setThemeName(QStringLiteral("x"));
        copy.save();
        copy.createNew();
        QVERIFY(copy.themeName().isEmpty());
    }
    QVERIFY(!GrinmarkTheme(&m_small).isNull());
}

void tst_GrinmarkTheme::parseEmoticons_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("exclude");
    QTest::addColumn<QString>("expected"); // {x} stands for the element of x

    QTest::newRow("empty") << QString() << QStringList() << QString();
    QTest::newRow("replaced") << QStringLiteral("x :) y") << QStringList() << QStringLiteral("x {:)} y");
    QTest::newRow("excluded") << QStringLiteral("x :) y") << QStringList{QStringLiteral(":)")} << QStringLiteral("x :) y");
    QTest::newRow("several") << QStringLiteral(":) :-) :))") << QStringList{QStringLiteral(":-)")}
                             << QStringLiteral("{:)} :-) {:))}");
    QTest::newRow("escaped") << QStringLiteral("&gt;:(") << QStringList() << QStringLiteral("{>:(}");
    // An exclusion is compared with the escaped text as it stands in the message. "&gt;:("
    // therefore keeps the emoticon out, while ">:(" in the next row excludes nothing.
    QTest::newRow("excluded escaped") << QStringLiteral("&gt;:(") << QStringList{QStringLiteral("&gt;:(")}
                                      << QStringLiteral("&gt;:(");
    QTest::newRow("plain exclusion misses") << QStringLiteral("&gt;:(") << QStringList{QStringLiteral(">:(")}
                                            << QStringLiteral("{>:(}");
    // The test asks for RelaxedParse without SkipHTML, yet the title is left alone: parseEmoticons
    // treats its input as HTML in any case.
    QTest::newRow("always HTML") << QStringLiteral("<b title=\":)\">&lt;3</b>") << QStringList()
                                 << QStringLiteral("<b title=\":)\">{<3}</b>");
    // an element put into an attribute value would close it and make the rest live
    QTest::newRow("no element in a value") << QStringLiteral("<img alt=\"> :) <script>alert(1)</script>\" src=\"x\">")
                                           << QStringList()
                                           << QStringLiteral("<img alt=\"> :) <script>alert(1)</script>\" src=\"x\">");
}

void tst_GrinmarkTheme::parseEmoticons()
{
    QFETCH(QString, text);
    QFETCH(QStringList, exclude);
    QFETCH(QString, expected);

    const GrinmarkTheme theme(&m_small);
    // The expected strings name an element by its plain text in braces. The elements are filled in
    // from the provider, so the table does not depend on how a provider words them.
    const auto index = m_small.emoticonsIndex();
    for (const auto &bucket : index) {
        for (const GrinmarkProvider::Emoticon &e : bucket)
            expected.replace(QLatin1Char('{') + e.matchText + QLatin1Char('}'), e.picHTMLCode);
    }
    // A brace that is left means that the row names a text the provider does not have. The check
    // also relies on the elements holding no "{" themselves.
    QVERIFY2(!expected.contains(QLatin1Char('{')), qPrintable(expected));
    QCOMPARE(theme.parseEmoticons(text, GrinmarkTheme::RelaxedParse, exclude), expected);
}

void tst_GrinmarkTheme::defaultModeIsTheStoredOne()
{
    // The rest of this test says something about the default only if the stored mode is strict, so
    // that is checked first.
    QCOMPARE(int(Grinmark::parseMode()), int(GrinmarkTheme::StrictParse));
    const GrinmarkTheme theme(&m_small);
    QCOMPARE(describe(theme.tokenize(QStringLiteral("a:)"))), QStringLiteral("[a:)]"));
    QCOMPARE(describe(theme.tokenize(QStringLiteral("a:)"), GrinmarkTheme::RelaxedParse)), QStringLiteral("[a]{:)}"));
    // SkipHTML alone is still the default mode
    QCOMPARE(describe(theme.tokenize(QStringLiteral("a:)"), GrinmarkTheme::SkipHTML)), QStringLiteral("[a:)]"));
    QCOMPARE(theme.parseEmoticons(QStringLiteral("x :) y"), GrinmarkTheme::DefaultParse, {QStringLiteral(":)")}),
             QStringLiteral("x :) y"));
    // value(0) gives an empty token instead of stopping the program if nothing was found; the
    // comparison below then fails with a readable message.
    const QString html = theme.tokenize(QStringLiteral(":)"), GrinmarkTheme::RelaxedParse).value(0).picHTMLCode;
    QCOMPARE(theme.parseEmoticons(QStringLiteral("x :) y")), QStringLiteral("x ") + html + QStringLiteral(" y"));
}

// A Qt message handler is a plain function without a context argument, so its count has to live
// outside the test object.
static int s_warnings = 0;
static void countWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String("too long")))
        ++s_warnings;
}

void tst_GrinmarkTheme::tooLongResult_data()
{
    QTest::addColumn<int>("pathLength");
    QTest::addColumn<int>("count");
    // elements of some 10 000 characters: a short text whose result passes 2^30 or 2^31 characters
    QTest::newRow("beyond a QString") << 10000 << 110000;
    // A text of 220 000 characters is enough: 110 000 elements of 20 000 characters and more make
    // over 2 200 000 000, above 2^31, which is 2 147 483 648. The row before gets to 1 100 000
    // 000, just above 2^30, which is 1 073 741 824.
    QTest::newRow("beyond an int") << 20000 << 110000;
}

// A result too long for a QString leaves the text as it was, with one warning, instead of aborting.
void tst_GrinmarkTheme::tooLongResult()
{
    QFETCH(int, pathLength);
    QFETCH(int, count);
    TestProvider provider;
    provider.setPreferredEmoticonSize(QSize(16, 16));
    provider.add(QStringLiteral("/") + QString(pathLength, QLatin1Char('p')), {QStringLiteral(":)")});
    const GrinmarkTheme theme(&provider);
    QString text;
    for (int i = 0; i < count; ++i)
        text += QLatin1String(":)");

    // The rows share one counter, so it starts again from zero for each.
    s_warnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countWarning);
    const QString result = theme.parseEmoticons(text, GrinmarkTheme::RelaxedParse);
    // The old handler is put back before the comparisons: a failing QCOMPARE returns at once and
    // would leave countWarning installed, which swallows the messages of the tests after it.
    qInstallMessageHandler(previous);
    QCOMPARE(result, text);
    QCOMPARE(s_warnings, 1);
}

void tst_GrinmarkTheme::matchesTheObviousScan_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<int>("fragments");
    // The last mode sets strict and relaxed together; strict wins, as a row of tokenize has it.
    const Mode modes[] = {GrinmarkTheme::RelaxedParse, GrinmarkTheme::StrictParse,
                          GrinmarkTheme::RelaxedParse | GrinmarkTheme::SkipHTML,
                          GrinmarkTheme::StrictParse | GrinmarkTheme::SkipHTML,
                          GrinmarkTheme::StrictParse | GrinmarkTheme::RelaxedParse | GrinmarkTheme::SkipHTML};
    // Seven themes, five modes and two lengths make 70 rows.
    for (const char *which : {"small", "large", "quote", "entities", "noEntity", "codes", "named"}) {
        for (const Mode mode : modes) {
            QTest::addRow("%s theme, mode %d", which, int(mode)) << QString::fromLatin1(which) << mode << 24;
            // tags and entities across the blocks that the skip judges at once
            QTest::addRow("%s theme, mode %d, long texts", which, int(mode)) << QString::fromLatin1(which) << mode << 240;
        }
    }
}

// Random emoticon fragments, broken tags and entities, lone surrogates: the parser
// loses no text and finds what the obvious scan finds.
void tst_GrinmarkTheme::matchesTheObviousScan()
{
    QFETCH(QString, which);
    QFETCH(Mode, mode);
    QFETCH(int, fragments);

    // Many pieces are unfinished, and chance has to complete them: "(kalo" followed by ")" gives a
    // code, 0xD83D followed by 0xDE00 gives U+1F600, and an opened attribute value runs on until
    // some later piece brings its quote.
    static const QStringList pieces = {
        QStringLiteral(":)"), QStringLiteral(":))"), QStringLiteral(":-)"), QStringLiteral(">:("),
        QStringLiteral("<3"), QStringLiteral("&lt;3"), QStringLiteral("&gt;:("), QStringLiteral("&amp;"),
        QStringLiteral("&"), QStringLiteral(";"), QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("<a>"),
        QStringLiteral("</a>"), QStringLiteral("<a href=\"x\">"), QStringLiteral("<b>"), QStringLiteral("a"),
        QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral(":"), QStringLiteral(")"), QStringLiteral("-"),
        QStringLiteral("x"), QStringLiteral("#"), QStringLiteral("&#39;"), QStringLiteral("&nbsp;"),
        QStringLiteral(":a"), QStringLiteral(":-t"), QStringLiteral("\U0001F600"), QStringLiteral("\U0001F601"),
        QStringLiteral("\U0001F468\u200D\U0001F469"), QStringLiteral("\xD83D"), QStringLiteral("\xDE00"),
        // its high surrogate is in the page of the others', but begins no text
        QStringLiteral("\U0001F300"),
        QStringLiteral("\u200D"), QStringLiteral("\""), QStringLiteral("&quot;q&quot;"), QString(QChar(0)),
        QStringLiteral("&amp;&amp;"), QStringLiteral("<<"), QStringLiteral("\u00A0"), QStringLiteral("="),
        QStringLiteral("'"), QStringLiteral("<i t=\""), QStringLiteral("<a t='"), QStringLiteral(" = "),
        QStringLiteral("(run"), QStringLiteral("(runru"), QStringLiteral("(runrunrunru"), QStringLiteral("(runrunrunrun)"),
        QStringLiteral("run)"), QStringLiteral("';)"), QStringLiteral("&lt;/3"), QStringLiteral("&lt;&lt;"),
        QStringLiteral("&gt;_&lt;"), QStringLiteral("&amp;x"), QStringLiteral("&#39;s"), QStringLiteral("lt;"),
        QStringLiteral("(for"), QStringLiteral("(ka)"), QStringLiteral("(kalo"), QStringLiteral("(k"), QStringLiteral("("),
        QStringLiteral("(y"), QStringLiteral("(\u00E9"), QStringLiteral("(\U0001F600)"), QStringLiteral("(a"),
        QStringLiteral("(\u00E8t)"), QStringLiteral(":ka"),
        // entities with a text inside or after them, and an "&" that the one before passes over
        QStringLiteral("&XD;"), QStringLiteral("&lt;y"), QStringLiteral("&&lt;y"), QStringLiteral("&;)"),
        QStringLiteral("&amp;)"), QStringLiteral("XD"), QStringLiteral("t;"), QStringLiteral("&abcdefgh;"),
    };
    const QHash<QString, const TestProvider *> providers = {{QStringLiteral("small"), &m_small},
                                                           {QStringLiteral("large"), &m_large},
                                                           {QStringLiteral("quote"), &m_quote},
                                                           {QStringLiteral("entities"), &m_entities},
                                                           {QStringLiteral("noEntity"), &m_noEntity},
                                                           {QStringLiteral("codes"), &m_codes},
                                                           {QStringLiteral("named"), &m_named}};
    const TestProvider &provider = *providers.value(which);
    // The constructor takes a pointer to a non-const provider. The cast is allowed because the
    // members behind these pointers are not const.
    const GrinmarkTheme theme(const_cast<TestProvider *>(&provider));
    const bool skip = mode & GrinmarkTheme::SkipHTML;
    // All texts of the theme in their escaped form, the one that exclusions are compared in. With
    // all of them excluded, parseEmoticons has to return its input unchanged.
    QStringList everything;
    for (const auto &bucket : provider.emoticonsIndex()) {
        for (const GrinmarkProvider::Emoticon &e : bucket)
            everything << e.matchTextEscaped;
    }

    // The fixed seed makes a failure repeatable, and rows with the same number of fragments get
    // the same texts whatever their theme.
    QRandomGenerator random(20261221);
    // Short and long rows do about the same work: 72000 / 24 gives 3000 texts of up to 23 pieces,
    // 72000 / 240 gives 300 texts of up to 239.
    for (int i = 0; i < 72000 / fragments; ++i) {
        QString text;
        const int count = random.bounded(fragments);
        for (int j = 0; j < count; ++j)
            text += pieces.at(random.bounded(pieces.size()));

        const Tokens tokens = theme.tokenize(text, mode);
        // the same text in a buffer of its exact size, so that a sanitizer sees any read past it
        const QScopedArrayPointer<QChar> exact(new QChar[text.size()]);
        // fromRawData does not copy, so the buffer has to outlive the strings made from it, and no
        // NUL follows the last unit as it would in an ordinary QString.
        std::copy(text.cbegin(), text.cend(), exact.data());
        QCOMPARE(theme.tokenize(QString::fromRawData(exact.data(), text.size()), mode), tokens);
        QString joined;
        // In a plain parse the text "<3" comes back as an Image token "&lt;3", which has to be
        // unescaped before it is joined. With SkipHTML the input was escaped already.
        for (const GrinmarkTheme::Token &t : tokens)
            joined += t.type == GrinmarkTheme::Image && !skip ? unescaped(t.text) : t.text;
        QCOMPARE(joined, text);
        // The descriptions are compared first because they read well in a failure message; the
        // full comparison after them covers paths and elements too.
        QCOMPARE(describe(tokens), describe(referenceTokenize(provider, text, mode)));
        QCOMPARE(tokens, referenceTokenize(provider, text, mode));

        // parseEmoticons works on HTML whatever the mode says, so its result can be put together
        // from these tokens only when they come from a parse with SkipHTML.
        if (skip) {
            QString html;
            for (const GrinmarkTheme::Token &t : tokens)
                html += t.type == GrinmarkTheme::Image ? t.picHTMLCode : t.text;
            QCOMPARE(theme.parseEmoticons(text, mode), html);
            QCOMPARE(theme.parseEmoticons(QString::fromRawData(exact.data(), text.size()), mode), html);
            QCOMPARE(theme.parseEmoticons(text, mode, everything), text);
        }
    }
}

void tst_GrinmarkTheme::copiesShareTheProvider()
{
    // Declared before the themes and so destroyed after them.
    TestProvider provider;
    GrinmarkTheme one(&provider);
    GrinmarkTheme two(one);
    GrinmarkTheme three;
    three = two;
    one.setThemeName(QStringLiteral("x"));
    QCOMPARE(two.themeName(), QStringLiteral("x"));
    QCOMPARE(three.themeName(), QStringLiteral("x"));
    // Added after the copies were made: the third theme finds it only because all of them look at
    // the same provider.
    provider.add(s_pic, {QStringLiteral(":)")});
    QCOMPARE(describe(three.tokenize(QStringLiteral(":)"), GrinmarkTheme::RelaxedParse)), QStringLiteral("{:)}"));
    QCOMPARE(three.emoticonsMap().value(s_pic), QStringList{QStringLiteral(":)")});
}

// The parser's lookup is brought up to date lazily: edits between parses must show.
void tst_GrinmarkTheme::indexChangesAfterParsing()
{
    TestProvider provider;
    const GrinmarkTheme theme(&provider);
    const Mode relaxed = GrinmarkTheme::RelaxedParse;
    provider.add(QStringLiteral("/t/a.png"), {QStringLiteral(":)")});
    QCOMPARE(describe(theme.tokenize(QStringLiteral(":))"), relaxed)), QStringLiteral("{:)}[)]"));
    // b.png brings a longer text and a second record for ":)", which a.png already has. The parse
    // now has to prefer ":))" and still give the later ":)" to a.png.
    provider.add(QStringLiteral("/t/b.png"), {QStringLiteral(":))"), QStringLiteral(":)")});
    const Tokens tokens = theme.tokenize(QStringLiteral(":)) :)"), relaxed);
    QCOMPARE(describe(tokens), QStringLiteral("{:))}[ ]{:)}"));
    QCOMPARE(tokens.at(2).picPath, QStringLiteral("/t/a.png")); // the first added wins
    provider.removeIndexItem(QStringLiteral("/t/a.png"), {QStringLiteral(":)")});
    QCOMPARE(theme.tokenize(QStringLiteral(":)"), relaxed).at(0).picPath, QStringLiteral("/t/b.png"));
    // The call names ":)" alone, but the ":))" of b.png goes with it: the next line expects to
    // find neither.
    provider.removeIndexItem(QStringLiteral("/t/b.png"), {QStringLiteral(":)")});
    QCOMPARE(describe(theme.tokenize(QStringLiteral(":)) :)"), relaxed)), QStringLiteral("[:)) :)]"));

    // a theme with nothing in it still walks tags and entities
    TestProvider empty;
    const QString text = QStringLiteral("<a>&amp;") + QChar(0) + QStringLiteral("x:)");
    // The cast gives both entries of the list one type, without which the loop variable could not
    // be deduced from it.
    for (const Mode mode : {relaxed, Mode(GrinmarkTheme::StrictParse | GrinmarkTheme::SkipHTML)})
        QCOMPARE(describe(GrinmarkTheme(&empty).tokenize(text, mode)), QLatin1Char('[') + text + QLatin1Char(']'));
}

// A theme file can give a text of any length: the parser's tables for it are built in
// time that grows with the text, not with its square, and it is found whole.
void tst_GrinmarkTheme::veryLongText()
{
    TestProvider provider;
    const QString run = QStringLiteral("(") + QString(300000, QLatin1Char('r')) + QStringLiteral(")");
    // The short text is a beginning of the long one, so there is something to fall back to
    // wherever the long one breaks off.
    provider.add(s_pic, {run, QStringLiteral("(rr")});
    const GrinmarkTheme theme(&provider);
    const Tokens tokens = theme.tokenize(QStringLiteral("a ") + run + QStringLiteral(" (rrr"), GrinmarkTheme::RelaxedParse);
    // The five are "a ", the whole run, " ", "(rr" and the "r" left over. The size is checked
    // first because at() must not be asked for a token that is not there.
    QCOMPARE(tokens.size(), 5);
    QCOMPARE(tokens.at(1).text, run);
    QCOMPARE(tokens.at(3).text, QStringLiteral("(rr"));
    // a text that leaves the run far along finds the short text at its start
    const Tokens broken = theme.tokenize(run.left(100000) + QLatin1Char('x'), GrinmarkTheme::RelaxedParse);
    QCOMPARE(broken.size(), 2);
    QCOMPARE(broken.at(0).text, QStringLiteral("(rr"));
}

void tst_GrinmarkTheme::walksAlongRuns_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("message");
    const auto row = [](const char *name, const QStringList &texts, const char *message) {
        QTest::newRow(name) << texts << QString::fromLatin1(message);
    };
    row("a run of one unit to a text", {QStringLiteral("ab"), QStringLiteral("abc")}, "abcabab abc");
    row("a run to a unit of many",
        {QStringLiteral("abcx"), QStringLiteral("abcy"), QStringLiteral("abcz"), QStringLiteral("abq")}, "abcyabcabqabcz");
    // Texts of 2, 4, 8 and 17 units lie on one line. The first 16 letters of the message fall one
    // short of the longest, so "abcdefgh" is taken; then comes the whole one, and "abcdeab" gives
    // "abcd", an "e" of text and "ab".
    row("texts along one run",
        {QStringLiteral("ab"), QStringLiteral("abcd"), QStringLiteral("abcdefgh"), QStringLiteral("abcdefghijklmnopq")},
        "abcdefghijklmnopabcdefghijklmnopqabcdeab");
    // The first copy lacks the final "y" after 19 matching units, so the parser has to go back to
    // "x01"; the second copy is complete.
    row("a run longer than one compare", {QStringLiteral("x0123456789abcdefghy"), QStringLiteral("x01")},
        "x0123456789abcdefghx0123456789abcdefghy");
    // The match at "a" covers the place where "bcdefg" would begin. Cuts of the message that start
    // one unit later find that text instead.
    row("pairs inside the run of their first unit", {QStringLiteral("abcdef"), QStringLiteral("bcdefg")},
        "abcdefgbcdefabcdef");
    // "kalom:" in the message leaves the texts after its fifth unit and has no shorter one to fall
    // back to, so it stays text.
    row("runs after runs",
        {QStringLiteral("ka:"), QStringLiteral("kalo:"), QStringLiteral("kalomi:"), QStringLiteral("kami:")},
        "kalomi:kalo:kami:kalom:ka:");
    row("a third unit after a pair, to a text, a run or more",
        {QStringLiteral(":-)"), QStringLiteral(":-(x"), QStringLiteral(":-(xyz"), QStringLiteral(":-"), QStringLiteral(":)"),
         QStringLiteral(":-*"), QStringLiteral(":'-(")},
        ":-(xy:-(x:-):-:-*:-(xyz:):'-:'-(:-(");
    QTest::newRow("third units far apart")
        << QStringList{QStringLiteral("abé"), QStringLiteral("abc"), QStringLiteral("ab")}
        << QStringLiteral("abcabéababc");
    // every unit after an "(": a table of all of them would be one entry too long
    QStringList everyUnit;
    // The counter is wider than a unit on purpose: a 16-bit one could never pass 0xFFFF, and the
    // loop would not end.
    for (uint unit = 0; unit <= 0xFFFF; ++unit)
        everyUnit << QStringLiteral("(") + QChar(ushort(unit)) + QStringLiteral("?");
    // Looks up the last unit and the first, then ends on a lone "(" with nothing after it. The
    // length is passed because of the zero inside.
    const ushort message[] = {'(', 0xFFFF, '?', '(', 0, '?', '('};
    QTest::newRow("every unit after one") << everyUnit << QString::fromUtf16(message, int(sizeof message / sizeof *message));
}

// Where a text runs on without a branch the parser compares the run at once: every
// cut of the message ends a walk somewhere along one.
void tst_GrinmarkTheme::walksAlongRuns()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, message);
    TestProvider provider;
    provider.add(s_pic, texts);
    const GrinmarkTheme theme(&provider);
    for (int length = 0; length <= message.size(); ++length) {
        // With length as the end and from as the start, the loops go through each stretch of the
        // message. qMax lets the empty text, at length 0, have its one turn too.
        for (int from = 0; from < qMax(1, length); ++from) {
            const QString text = message.mid(from, length - from);
            for (const Mode mode : {Mode(GrinmarkTheme::RelaxedParse), GrinmarkTheme::RelaxedParse | GrinmarkTheme::SkipHTML}) {
                QCOMPARE(describe(theme.tokenize(text, mode)), describe(referenceTokenize(provider, text, mode)));
            }
        }
    }
}

void tst_GrinmarkTheme::strictAfterSpaces_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("message");
    // every kind of space before an emoticon, and none, across the blocks of 64 units
    QString spaces = QStringLiteral("x:) :)\t:)\n:)\v:)\f:)\r:)\x1F:)\u00A0:)\u0085:)\u2028:)\u3000:)>:)&gt;:)");
    spaces += QStringLiteral("a&lt;3 &lt;3x&lt;3<b>:)</b>:)&amp;:) &quot;:)&quot; :):):) \U0001F600:)");
    QTest::newRow("spaces") << QStringList{QStringLiteral(":)"), QStringLiteral("<3"), QStringLiteral(">:)")}
                            << spaces + spaces;
    // after a text that begins with a space the previous unit is that space, not the one
    // before the next emoticon
    QTest::newRow("a text that begins with a space")
        << QStringList{QStringLiteral(" x"), QStringLiteral("<3"), QStringLiteral(":)")}
        << QStringLiteral("a x&lt;3 x&lt;3 y x<b> x&amp; x:) :) x&lt;3") + QString(64, QLatin1Char('z'))
            + QStringLiteral(" x&lt;3");
}

// A strict parse, where an emoticon must follow a space or a ">", takes it as the
// obvious scan does, from every cut of the message.
void tst_GrinmarkTheme::strictAfterSpaces()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, message);
    TestProvider provider;
    provider.add(s_pic, texts);
    const GrinmarkTheme theme(&provider);
    const Mode mode = GrinmarkTheme::StrictParse | GrinmarkTheme::SkipHTML;
    // Cuts put units at the very start that had something before them. From 1 on, the second
    // message begins with " x", which is now taken, and the "&lt;3" right after it passes because
    // the match began with a space.
    for (int from = 0; from < message.size(); ++from) {
        // The lengths go up by one as far as 8, then by about an eighth of what they are: 8, 10,
        // 12, 14, 16, 19. Short cuts are tried closely and long ones sparsely, which keeps the
        // number of parses down.
        for (int length = 1; from + length <= message.size(); length += 1 + length / 8) {
            const QString text = message.mid(from, length);
            // One reference parse serves both checks, the token list and the HTML joined from it.
            const Tokens reference = referenceTokenize(provider, text, mode);
            QCOMPARE(describe(theme.tokenize(text, mode)), describe(reference));
            QString html;
            for (const GrinmarkTheme::Token &t : reference)
                html += t.type == GrinmarkTheme::Image ? t.picHTMLCode : t.text;
            QCOMPARE(theme.parseEmoticons(text, mode), html);
        }
    }
}

// A main with a QCoreApplication and no GUI. The class is defined in this source file, so the
// output of moc is included after it.
QTEST_GUILESS_MAIN(tst_GrinmarkTheme)
#include "tst_grinmarktheme.moc"
