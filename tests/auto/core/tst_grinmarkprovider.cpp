/*
 * Runs a provider of emoticon themes through its public calls and compares the index, the map, the
 * generated HTML and the copied files with literal expected values. The index holds lists of
 * records under a QChar key, and the map holds a list of texts for each picture path. Each test
 * builds its own provider, so records do not leak between tests, while the temporary directory is
 * shared and collects drawn pictures. The table-driven tests take their rows from the matching
 * _data slot, which QtTest runs first.
 */
#include "testhelpers.h"
#include "testprovider.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using GrinmarkTesting::readFile;
using GrinmarkTesting::writeFile;

using Index = QHash<QChar, QList<GrinmarkProvider::Emoticon>>;

// QtTest calls initTestCase() before the other slots, so they can rely on m_home being usable.
// picture() is not a slot and is therefore not run as a test.
class tst_GrinmarkProvider : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void themePath();
    void element_data();
    void element();
    void buckets_data();
    void buckets();
    void removeIndexItem();
    void removeLastRecordDropsBucket();
    void indexCopiesAreSnapshots();
    void mapKeptApartFromIndex();
    void copyEmoticonNeverOverwrites();

private:
    QString picture(const QString &name, int width, int height);
    // Lives as long as the test object and is shared by all tests, so two tests that use the same
    // file name see each other's file.
    QTemporaryDir m_home;
};

void tst_GrinmarkProvider::initTestCase()
{
    // Has to come first: with an invalid directory, the paths built from m_home later would point
    // somewhere else.
    QVERIFY2(m_home.isValid(), qPrintable(m_home.errorString()));
    GrinmarkTesting::setXdgDirs(m_home);
}

// Draws a plain yellow PNG of the given size in m_home and returns its path. A failed save only
// logs a warning and still returns the path, so the failure shows up later in the caller's
// comparisons.
QString tst_GrinmarkProvider::picture(const QString &name, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::yellow);
    const QString path = m_home.filePath(name);
    if (!image.save(path, "PNG"))
        qWarning() << "Could not write" << path;
    return path;
}

void tst_GrinmarkProvider::themePath()
{
    TestProvider provider;
    const QString dir = m_home.filePath(QStringLiteral("emoticons/Pellow"));
    provider.setThemePath(dir + QStringLiteral("/emoticons.xml"));
    QCOMPARE(provider.themeName(), QStringLiteral("Pellow"));
    QCOMPARE(provider.fileName(), QStringLiteral("emoticons.xml"));
    QCOMPARE(provider.themePath(), dir);

    // The current directory is process-wide state. A relative theme path is expected to resolve
    // against it, giving an absolute themePath().
    QDir::setCurrent(m_home.path());
    provider.setThemePath(QStringLiteral("Other/theme"));
    QCOMPARE(provider.themeName(), QStringLiteral("Other"));
    QCOMPARE(provider.themePath(), QDir(m_home.path()).absoluteFilePath(QStringLiteral("Other")));

    // the file alone, from inside the theme's directory
    QDir().mkpath(dir);
    // A bare file name has no directory part, so the theme name can come only from the current
    // directory. The directory has to exist for setCurrent() to work, hence the mkpath() before
    // it.
    QDir::setCurrent(dir);
    provider.setThemePath(QStringLiteral("emoticons.xml"));
    QCOMPARE(provider.themeName(), QStringLiteral("Pellow"));
    QCOMPARE(provider.themePath(), dir);
    // Leaves the theme directory again so that later tests do not start inside it.
    QDir::setCurrent(m_home.path());
}

void tst_GrinmarkProvider::element_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("picture"); // "name WxH" to draw one, else a path that stays missing
    QTest::addColumn<QSize>("preferred");
    QTest::addColumn<QString>("expected"); // %1 stands for the directory of the drawn pictures

    // %2 occurs twice because the escaped text fills both title and alt.
    const QString tmpl = QStringLiteral("<img align=\"center\" title=\"%2\" alt=\"%2\" src=\"file://%1\" width=\"%3\" height=\"%4\" />");
    const auto element = [&tmpl](const char *src, const char *text, const char *width, const char *height) {
        // The multi-argument arg() substitutes in one pass, so markers inside the arguments
        // survive. The "%1" in src is still there for element() to fill in, and a text such as
        // "%2)" is left alone.
        return tmpl.arg(QString::fromUtf8(src), QString::fromUtf8(text), QLatin1String(width), QLatin1String(height));
    };
    QTest::newRow("own size") << QStringLiteral(":)") << QStringLiteral("smile.png 16x16") << QSize()
                              << element("%1/smile.png", ":)", "16", "16");
    QTest::newRow("preferred size") << QStringLiteral(":)") << QStringLiteral("smile.png 16x16") << QSize(99, 77)
                                    << element("%1/smile.png", ":)", "99", "77");
    // QSize(0, 0) is a valid size, unlike the default QSize() of -1 by -1, so it must be used and
    // not treated as unset.
    QTest::newRow("preferred 0x0") << QStringLiteral(":)") << QStringLiteral("smile.png 16x16") << QSize(0, 0)
                                   << element("%1/smile.png", ":)", "0", "0");
    // One negative side makes the whole size invalid, so the 20 is ignored as well and the
    // picture's own 30x12 is expected. The unequal sides would also reveal a swap of width and
    // height.
    QTest::newRow("invalid preferred") << QStringLiteral(":)") << QStringLiteral("wide.png 30x12") << QSize(-1, 20)
                                       << element("%1/wide.png", ":)", "30", "12");
    QTest::newRow("missing picture") << QStringLiteral(":)") << QStringLiteral("/nonexistent/smile.png") << QSize()
                                     << element("/nonexistent/smile.png", ":)", "0", "0");
    QTest::newRow("not a picture") << QStringLiteral(":)") << QStringLiteral("bogus.png") << QSize()
                                   << element("%1/bogus.png", ":)", "0", "0");
    QTest::newRow("escaped text") << QStringLiteral("<3") << QStringLiteral("heart.png 8x8") << QSize()
                                  << element("%1/heart.png", "&lt;3", "8", "8");
    QTest::newRow("double quote") << QStringLiteral("\"o'\"") << QStringLiteral("q.png 8x8") << QSize()
                                  << element("%1/q.png", "&quot;o'&quot;", "8", "8");
    QTest::newRow("placeholder in text") << QStringLiteral("%2)") << QStringLiteral("p.png 8x8") << QSize()
                                         << element("%1/p.png", "%2)", "8", "8");
    // a hostile file name must not add attributes to the element
    QTest::newRow("quote in path") << QStringLiteral(":)") << QStringLiteral("x\" onerror=\"alert(1)&<.png 8x8") << QSize()
                                   << element("%1/x&quot; onerror=&quot;alert(1)&amp;&lt;.png", ":)", "8", "8");
    // src is a URL: these would cut the path short or start an escape
    QTest::newRow("URL characters in path") << QStringLiteral(":)") << QStringLiteral("100%#1?.png 8x8") << QSize()
                                            << element("%1/100%25%231%3F.png", ":)", "8", "8");
    // An unescaped "%41" would be read as "A" in a URL, so the percent sign becomes %25 while the
    // space, the accented letter and the other signs stay. This expected text has no %1; element()
    // checks for that first, because arg() would otherwise replace "%25" as the lowest marker.
    QTest::newRow("escape-like path") << QStringLiteral(":)") << QStringLiteral("/t/%41 é+;=[].png") << QSize()
                                      << element("/t/%2541 é+;=[].png", ":)", "0", "0");
}

void tst_GrinmarkProvider::element()
{
    QFETCH(QString, text);
    QFETCH(QString, picture);
    QFETCH(QSize, preferred);
    QFETCH(QString, expected);

    QString path = picture;
    // The last space is the separator, since a file name may hold spaces itself, as in the "quote
    // in path" row. "smile.png 16x16" splits into "smile.png" and 16 by 16.
    const int space = picture.lastIndexOf(QLatin1Char(' '));
    if (!picture.startsWith(QLatin1Char('/')) && space > 0) {
        const QStringList size = picture.mid(space + 1).split(QLatin1Char('x'));
        // The fetched string named picture hides the member function, so this-> is needed.
        path = this->picture(picture.left(space), size.at(0).toInt(), size.at(1).toInt());
    } else if (!picture.startsWith(QLatin1Char('/'))) {
        path = m_home.filePath(picture);
        QVERIFY(writeFile(path, "not a picture at all"));
    }

    TestProvider provider;
    // A default QSize in the row means the setter is not called at all, which tests the provider's
    // initial state.
    if (preferred != QSize())
        provider.setPreferredEmoticonSize(preferred);
    provider.addIndexItem(path, {text});

    // one pass, so that a "%2" in the expected text stays
    const QString html = expected.contains(QLatin1String("%1")) ? expected.arg(m_home.path()) : expected;
    const Index index = provider.emoticonsIndex();
    // value() returns defaults for a missing key or position, so an absent record fails the
    // comparisons below instead of crashing.
    const GrinmarkProvider::Emoticon record = index.value(text.at(0)).value(0);
    QCOMPARE(record.matchText, text);
    QCOMPARE(record.picPath, path);
    QCOMPARE(record.picHTMLCode, html);
}

void tst_GrinmarkProvider::buckets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::addColumn<QString>("keys"); // the bucket of each record, in the order filed

    QTest::newRow("plain") << QStringLiteral(":)") << QStringLiteral(":)") << QStringLiteral("::");
    // A text is filed under the first character of its raw form and again under that of its
    // escaped form: "<3" goes to '<' and, as "&lt;3", to '&'.
    QTest::newRow("less than") << QStringLiteral("<3") << QStringLiteral("&lt;3") << QStringLiteral("&<");
    QTest::newRow("greater than") << QStringLiteral(">:(") << QStringLiteral("&gt;:(") << QStringLiteral("&>");
    QTest::newRow("ampersand") << QStringLiteral("&x") << QStringLiteral("&amp;x") << QStringLiteral("&&");
    QTest::newRow("apostrophe stays") << QStringLiteral(":'(") << QStringLiteral(":'(") << QStringLiteral("::");
    // QChar is one UTF-16 unit, so the key is the high surrogate 0xD83D of the pair, not the whole
    // character.
    QTest::newRow("outside the BMP") << QStringLiteral("\U0001F600") << QStringLiteral("\U0001F600")
                                     << QString(2, QChar(0xD83D));
}

void tst_GrinmarkProvider::buckets()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QFETCH(QString, keys);

    TestProvider provider;
    // The empty string has no first character to file under and must add nothing, so the total
    // below stays at 2.
    provider.addIndexItem(QStringLiteral("/t/a.png"), {text, QString()});
    const Index index = provider.emoticonsIndex();
    int records = 0;
    for (const auto &bucket : index)
        records += bucket.size();
    QCOMPARE(records, 2);
    for (const QChar key : keys) {
        const auto bucket = index.value(key);
        // For "::" the one bucket must hold 2 records; for "&<" each bucket holds 1. Together with
        // the total, this rules out records under other keys.
        QCOMPARE(bucket.size(), keys.count(key));
        for (const GrinmarkProvider::Emoticon &e : bucket) {
            QCOMPARE(e.matchText, text);
            QCOMPARE(e.matchTextEscaped, escaped);
            QCOMPARE(e, bucket.first());
        }
    }
}

void tst_GrinmarkProvider::removeIndexItem()
{
    TestProvider provider;
    const QString smile = QStringLiteral("/t/smile.png");
    const QString other = QStringLiteral("/t/other.png");
    provider.addIndexItem(smile, {QStringLiteral(":)"), QStringLiteral(":-)"), QStringLiteral("xD")});
    provider.addIndexItem(other, {QStringLiteral(":(")});

    provider.removeIndexItem(QStringLiteral("smile.png"), {QStringLiteral(":)")});
    // Three texts begin with a colon and each is filed twice, giving 6. The bare file name matched
    // nothing, so the full path is required.
    QCOMPARE(provider.emoticonsIndex().value(QLatin1Char(':')).size(), 6);

    provider.removeIndexItem(smile, {QStringLiteral(":)")});
    const Index index = provider.emoticonsIndex();
    const auto colon = index.value(QLatin1Char(':'));
    // Of the 6 records only the two for other.png remain: the ":-)" records of smile.png go too,
    // although only ":)" was passed. The text picks the bucket and the path picks the records in
    // it, which is why "xD" under 'x' is untouched.
    QCOMPARE(colon.size(), 2);
    QCOMPARE(colon.at(0).picPath, other);
    QCOMPARE(index.value(QLatin1Char('x')).size(), 2);
    QCOMPARE(index.value(QLatin1Char('x')).at(0).matchText, QStringLiteral("xD"));
}

void tst_GrinmarkProvider::removeLastRecordDropsBucket()
{
    TestProvider provider;
    provider.addIndexItem(QStringLiteral("/t/heart.png"), {QStringLiteral("<3")});
    provider.addIndexItem(QStringLiteral("/t/amp.png"), {QStringLiteral("&x")});
    provider.removeIndexItem(QStringLiteral("/t/heart.png"), {QStringLiteral("<3")});
    const Index index = provider.emoticonsIndex();
    // The key itself must disappear with its last record, not stay behind with an empty list. '&'
    // survives because "&x" has both its records there.
    QVERIFY(!index.contains(QLatin1Char('<')));
    QCOMPARE(index.value(QLatin1Char('&')).size(), 2);
    QCOMPARE(index.size(), 1);
}

void tst_GrinmarkProvider::indexCopiesAreSnapshots()
{
    TestProvider provider;
    provider.addIndexItem(QStringLiteral("/t/a.png"), {QStringLiteral(":a")});
    provider.addIndexItem(QStringLiteral("/t/b.png"), {QStringLiteral(":bbb")});
    provider.addIndexItem(QStringLiteral("/t/c.png"), {QStringLiteral(":cc")});
    const Index before = provider.emoticonsIndex();
    // insertion order, not the parser's longest-first order
    const auto colon = before.value(QLatin1Char(':'));
    QCOMPARE(colon.size(), 6);
    // Each text takes two neighbouring positions, so the three texts start at 0, 2 and 4.
    QCOMPARE(colon.at(0).matchText, QStringLiteral(":a"));
    QCOMPARE(colon.at(2).matchText, QStringLiteral(":bbb"));
    QCOMPARE(colon.at(4).matchText, QStringLiteral(":cc"));

    provider.removeIndexItem(QStringLiteral("/t/a.png"), {QStringLiteral(":a")});
    // The copy taken earlier keeps its 6 records while a fresh one shows 4, so callers can hold an
    // index across later changes.
    QCOMPARE(before.value(QLatin1Char(':')).size(), 6);
    QCOMPARE(provider.emoticonsIndex().value(QLatin1Char(':')).size(), 4);
}

void tst_GrinmarkProvider::mapKeptApartFromIndex()
{
    TestProvider provider;
    const QString a = QStringLiteral("/t/a.png");
    provider.add(a, {QStringLiteral(":)"), QString()});
    // Unlike the index, the map keeps the empty string in the list of texts.
    QCOMPARE(provider.emoticonsMap().value(a), QStringList({QStringLiteral(":)"), QString()}));

    // An empty list leaves the existing entry alone, whereas a non-empty list replaces it and is
    // not appended.
    provider.addMapItem(a, {});
    QCOMPARE(provider.emoticonsMap().value(a), QStringList({QStringLiteral(":)"), QString()}));
    provider.addMapItem(a, {QStringLiteral(";)")});
    QCOMPARE(provider.emoticonsMap().value(a), QStringList({QStringLiteral(";)")}));

    const Index index = provider.emoticonsIndex();
    provider.clearEmoticonsMap();
    QVERIFY(provider.emoticonsMap().isEmpty());
    QCOMPARE(provider.emoticonsIndex(), index);

    provider.add(a, {QStringLiteral(":)")});
    provider.removeMapItem(a);
    QVERIFY(provider.emoticonsMap().isEmpty());
    // Adding ":)" a second time files two more records beside the first two, since duplicates are
    // not merged. Removing the map entry takes none of them away.
    QCOMPARE(provider.emoticonsIndex().value(QLatin1Char(':')).size(), 4);
}

void tst_GrinmarkProvider::copyEmoticonNeverOverwrites()
{
    TestProvider provider;
    QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("emoticons/Copy")));
    provider.setThemePath(m_home.filePath(QStringLiteral("emoticons/Copy/emoticons.xml")));
    const QString source = picture(QStringLiteral("copyme.png"), 4, 4);

    QVERIFY(provider.copyEmoticon(source));
    const QString target = m_home.filePath(QStringLiteral("emoticons/Copy/copyme.png"));
    QCOMPARE(QImage(target).size(), QSize(4, 4));

    // Different bytes in the target make an overwrite visible: the copy has to report failure and
    // leave "mine" in place.
    QVERIFY(writeFile(target, "mine"));
    QVERIFY(!provider.copyEmoticon(source));
    QCOMPARE(readFile(target), QByteArray("mine"));

    QVERIFY(!provider.copyEmoticon(m_home.filePath(QStringLiteral("missing.png"))));
    // Copying only concerns the file; it registers nothing in the index or the map.
    QVERIFY(provider.emoticonsIndex().isEmpty());
    QVERIFY(provider.emoticonsMap().isEmpty());

    // a provider with no theme path has nowhere to copy to: not below "/"
    TestProvider unloaded;
    // The process id makes the name unlikely to exist already in the root directory, where a
    // leftover file would fail the last check.
    const QString name = QStringLiteral("grinmark-copy-%1.png").arg(QCoreApplication::applicationPid());
    const QString stray = picture(name, 2, 2);
    QVERIFY(!unloaded.copyEmoticon(stray));
    QVERIFY(!QFile::exists(QLatin1Char('/') + name));
}

// Provides main() with a QCoreApplication only, so the tests need no display; QImage works without
// a GUI application.
QTEST_GUILESS_MAIN(tst_GrinmarkProvider)
#include "tst_grinmarkprovider.moc"
