/*
 * Runs the checks that emoticon theme formats share against providers made by a plug-in, with the
 * XDG directories moved into a temporary home. initTestCase sets the paths and the environment
 * once; init then drops the old providers and wipes the theme directories before each test
 * function or data row. A typical test writes a theme with writeTheme, loads it in a provider from
 * newProvider, edits and saves it, then compares the bytes on disk or the map of a second, freshly
 * loaded provider. How a file looks is left to the subclass's themeFile and newThemeFile; the XML
 * class adds checks of parser limits, encodings and markup.
 */
#include "providertest.h"

#include <grinmarkprovider.h>

#include "savefile.h"
#include "testhelpers.h"

#include <vxpluginfactory.h>
#include <vxpluginloader.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTextCodec>
#include <QtTest>

using GrinmarkTesting::readFile;
using GrinmarkTesting::writeFile;

ProviderTest::ProviderTest(const QString &plugin, const QString &fileName)
    : m_plugin(plugin)
    , m_fileName(fileName)
{
}

ProviderTest::~ProviderTest()
{
    // Does nothing after cleanupTestCase, which empties the list; it matters only when providers
    // are still listed.
    qDeleteAll(m_providers);
}

void ProviderTest::initTestCase()
{
    QVERIFY2(m_home.isValid(), qPrintable(m_home.errorString()));
    // Must name the same directories as the XDG setup below: "data" is the default dataHome of
    // XdgDirs, and "system" is the first entry given to dataDirs.
    m_data = m_home.filePath(QStringLiteral("data"));
    m_system = m_home.filePath(QStringLiteral("system"));
    // the system's MIME database, and nothing else of the system's data
    const QString mime = m_home.filePath(QStringLiteral("mimedata"));
    // The directory has to exist before the link can be made in it. The link is called "mime"
    // because the MIME lookup appends that name to each data directory.
    QVERIFY(QDir().mkpath(mime));
    QVERIFY(QFile::link(QStringLiteral("/usr/share/mime"), mime + QStringLiteral("/mime")));
    GrinmarkTesting::XdgDirs dirs;
    // "system" comes first in the lookup order. This replaces the default list, so without
    // "mimedata" here the MIME database would not be found.
    dirs.dataDirs = QStringList{QStringLiteral("system"), QStringLiteral("mimedata")};
    GrinmarkTesting::setXdgDirs(m_home, dirs);
    // Fails the whole run at once if the plug-in does not load; otherwise newProvider would hand
    // every test a theme around a null provider.
    QVERIFY(VxPluginLoader(QStringLiteral("zorvel/emoticonsthemes/") + m_plugin).factory());
}

// QtTest calls this before each test function and each data row, so themes of one row cannot leak
// into the next. It runs only after initTestCase has succeeded, which matters because an empty
// m_data would make QDir mean the working directory. Pictures written directly into m_home stay.
void ProviderTest::init()
{
    qDeleteAll(m_providers);
    // Without this the next qDeleteAll would delete the same pointers again.
    m_providers.clear();
    QDir(m_data).removeRecursively();
    QDir(m_system).removeRecursively();
    QDir(m_home.filePath(QStringLiteral("outside"))).removeRecursively();
}

void ProviderTest::cleanupTestCase()
{
    qDeleteAll(m_providers);
    m_providers.clear();
}

// Each call makes a separate provider, so a second one sees only what the first has put on disk.
// m_providers keeps the pointer until the next init or the cleanup, longer than the local
// GrinmarkTheme of a test lives.
GrinmarkTheme ProviderTest::newProvider()
{
    VxPluginFactory *factory = VxPluginLoader(QStringLiteral("zorvel/emoticonsthemes/") + m_plugin).factory();
    GrinmarkProvider *provider = factory ? factory->create<GrinmarkProvider>() : nullptr;
    // A null provider is not listed, so saveError can use the last entry without checking it.
    if (provider)
        m_providers << provider;
    return GrinmarkTheme(provider);
}

QString ProviderTest::writeTheme(const QString &name, const QByteArray &content, const QStringList &pictures,
                                 const QString &root)
{
    const QString dir = (root.isEmpty() ? m_data : root) + QStringLiteral("/emoticons/") + name;
    QDir().mkpath(dir);
    for (const QString &picture : pictures)
        writePicture(dir + QLatin1Char('/') + picture);
    const QString file = dir + QLatin1Char('/') + m_fileName;
    // qFail marks the running test as failed but does not leave it: the path is returned all the
    // same and the caller goes on.
    if (!writeFile(file, content))
        QTest::qFail("Could not write the theme file", __FILE__, __LINE__);
    return file;
}

QString ProviderTest::writePicture(const QString &path)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    // Filled because a new QImage holds uninitialised pixels.
    image.fill(Qt::green);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The format is named, so the suffix of path does not decide it.
    image.save(path, "PNG");
    return path;
}

QString ProviderTest::saveError() const
{
    // A property that was not set reads as an empty string too, so empty also stands for a
    // provider that has not saved yet. After a test makes a second provider, this no longer speaks
    // of the first.
    return m_providers.isEmpty() ? QString() : m_providers.last()->property(GrinmarkShared::s_saveErrorProperty).toString();
}

// The temporary home has another name in each run, so keys are made comparable: the data directory
// followed by /emoticons/Copy/c.png becomes "user:/emoticons/Copy/c.png". The texts stay as they
// are.
Map ProviderTest::relativeMap(const GrinmarkTheme &theme) const
{
    Map map;
    const auto emoticons = theme.emoticonsMap();
    for (auto it = emoticons.cbegin(); it != emoticons.cend(); ++it) {
        QString key = it.key();
        key.replace(m_data, QStringLiteral("user:"));
        key.replace(m_system, QStringLiteral("system:"));
        map.insert(key, it.value());
    }
    return map;
}

// The first add copies c.png into the theme's directory, and a reload after the save must list it.
// The second add uses the same source, finds that name taken, and must fail without putting its
// text into the map.
void ProviderTest::addCopiesWithoutOverwriting()
{
    const QString path = writeTheme(QStringLiteral("Copy"), themeFile({}));
    const QString source = m_home.filePath(QStringLiteral("c.png"));
    QImage(5, 5, QImage::Format_ARGB32).save(source, "PNG");
    GrinmarkTheme provider = newProvider();
    QVERIFY(provider.loadTheme(path));
    QVERIFY(provider.addEmoticon(source, QStringLiteral(":c"), GrinmarkProvider::Copy));
    QVERIFY(QFile::exists(m_data + QStringLiteral("/emoticons/Copy/c.png")));
    provider.save();
    GrinmarkTheme reloaded = newProvider();
    QVERIFY(reloaded.loadTheme(path));
    QCOMPARE(relativeMap(reloaded), Map({{QStringLiteral("user:/emoticons/Copy/c.png"), {QStringLiteral(":c")}}}));

    // An expected message has to be registered before the call that prints it. QtTest also fails
    // the test if the message does not come, so this checks the warning as well as silencing it.
    QTest::ignoreMessage(QtWarningMsg, "There was a problem copying the emoticon");
    QVERIFY(!provider.addEmoticon(source, QStringLiteral(":again"), GrinmarkProvider::Copy));
    QVERIFY(!provider.emoticonsMap().values().contains({QStringLiteral(":again")}));
}

// Add and remove must return false until a theme is loaded. A later load of a missing file must
// fail and leave the earlier theme in place, which the unchanged name shows.
void ProviderTest::editsNeedALoadedTheme()
{
    GrinmarkTheme fresh = newProvider();
    QVERIFY(!fresh.addEmoticon(m_home.filePath(QStringLiteral("x.png")), QStringLiteral(":x"), GrinmarkProvider::DoNotCopy));
    QVERIFY(!fresh.removeEmoticon(QStringLiteral(":x")));

    const QString path = writeTheme(QStringLiteral("Loaded"), themeFile({}));
    QVERIFY(fresh.loadTheme(path));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("nowhere/") + m_fileName + QStringLiteral("\" doesn't exist!$")));
    QVERIFY(!fresh.loadTheme(m_home.filePath(QStringLiteral("nowhere/")) + m_fileName));
    QCOMPARE(fresh.themeName(), QStringLiteral("Loaded"));
}

void ProviderTest::saveNeedsTheFile()
{
    const QString path = writeTheme(QStringLiteral("Deleted"), themeFile({}));
    GrinmarkTheme provider = newProvider();
    QVERIFY(provider.loadTheme(path));
    // The file goes between load and save. The save must warn and must not bring it back, though
    // the provider still holds the theme in memory.
    QVERIFY(QFile::remove(path));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Deleted/") + m_fileName + QStringLiteral("\" doesn't exist!$")));
    provider.save();
    QVERIFY(!QFile::exists(path));
}

// createNew writes an empty theme into the user's data directory, under the name set before it,
// but does not load it: edits are refused until loadTheme has read the file.
void ProviderTest::newTheme()
{
    GrinmarkTheme provider = newProvider();
    provider.setThemeName(QStringLiteral("Brand New"));
    provider.createNew();
    const QString path = m_data + QStringLiteral("/emoticons/Brand New/") + m_fileName;
    QCOMPARE(readFile(path), newThemeFile());
    // the provider itself has loaded nothing
    QVERIFY(!provider.addEmoticon(m_home.filePath(QStringLiteral("x.png")), QStringLiteral(":x"), GrinmarkProvider::DoNotCopy));

    // An existing theme file is replaced whole, not added to.
    QVERIFY(writeFile(path, "old content"));
    provider.createNew();
    QCOMPARE(readFile(path), newThemeFile());
    QVERIFY(provider.loadTheme(path));
    QVERIFY(provider.emoticonsMap().isEmpty());
    // No test here writes x.png: with DoNotCopy the add is expected to succeed without the
    // picture.
    QVERIFY(provider.addEmoticon(m_home.filePath(QStringLiteral("x.png")), QStringLiteral(":x"), GrinmarkProvider::DoNotCopy));
}

void ProviderTest::failedWriteKeepsTheOldFile()
{
    // twice the file size limit below, however briefly the format writes an emoticon
    QList<ThemeEmoticon> emoticons;
    QByteArray content;
    // Grows the theme by 100 emoticons a pass, p0 to p99, then p100 to p199, until the file passes
    // 8192 bytes. The number of passes depends on the format.
    while (content.size() <= 2 * 4096) {
        // end is fixed before the loop starts; testing against emoticons.size() would not work,
        // since the list grows with each append.
        for (int i = emoticons.size(), end = i + 100; i < end; ++i)
            emoticons.append({QStringLiteral("p%1.png").arg(i), {QStringLiteral(":%1").arg(i)}});
        content = themeFile(emoticons);
    }
    const QString path = writeTheme(QStringLiteral("Full"), content);
    GrinmarkTheme provider = newProvider();
    QVERIFY(provider.loadTheme(path));
    // Gives the save something new to write, so an unchanged file below proves that the write
    // failed rather than that it wrote the same bytes.
    QVERIFY(provider.addEmoticon(m_home.filePath(QStringLiteral("more.png")), QStringLiteral(":more"), GrinmarkProvider::DoNotCopy));

    // A file size limit makes the write fail part way, as a full disk does.
    QVERIFY(content.size() > 4096);
    {
        // Lives only in this block: the limit must be lifted before the second save, which has to
        // write more than 4096 bytes.
        const GrinmarkTesting::FileSizeLimit limit(4096);
        QVERIFY(limit.isActive());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Full/") + m_fileName + QStringLiteral("\" can't open WriteOnly!")));
        provider.save();
    }

    QCOMPARE(readFile(path), content);
    // No pictures were written, so the theme file must be the only entry. Hidden files are listed
    // too, to catch a temporary file left by the failed save.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{m_fileName});
    // The failed save must not have dropped the edit: with the limit gone, the same provider
    // writes ":more".
    provider.save();
    QVERIFY(readFile(path).contains(":more"));
}

void ProviderTest::noWriteThroughALinkOut_data()
{
    QTest::addColumn<bool>("linkedDirectory"); // else the theme file is the link
    QTest::addColumn<bool>("leadsOut");
    QTest::addColumn<bool>("create");          // a new theme rather than a save

    QTest::newRow("file linked out") << false << true << false;
    // The rows that do not lead out guard the other side: a link that stays among the themes must
    // still be followed when saving.
    QTest::newRow("file linked inside the theme") << false << false << false;
    QTest::newRow("directory linked out") << true << true << false;
    QTest::newRow("directory linked to a neighbour") << true << false << false;
    QTest::newRow("new theme over a file linked out") << false << true << true;
    QTest::newRow("new theme in a directory linked out") << true << true << true;
}

// Builds a theme T that is reached through a link, either the directory or the file in it, then
// saves or creates over it. Where the link leads out, the target must stay byte for byte the same;
// elsewhere the save must reach the target. The link itself must survive in both cases.
void ProviderTest::noWriteThroughALinkOut()
{
    QFETCH(bool, linkedDirectory);
    QFETCH(bool, leadsOut);
    QFETCH(bool, create);

    const QString themes = m_data + QStringLiteral("/emoticons/");
    const QString outside = m_home.filePath(QStringLiteral("outside"));
    const QByteArray content = themeFile({{QStringLiteral("a.png"), {QStringLiteral(":a")}}});
    QString link;
    QString target;
    if (linkedDirectory) {
        const QString dir = leadsOut ? outside + QStringLiteral("/T") : themes + QStringLiteral("Real");
        target = dir + QLatin1Char('/') + m_fileName;
        link = themes + QStringLiteral("T");
        QVERIFY(writeFile(target, content));
        // Only the parent is made: T must not exist yet, since it is to be the link itself.
        QDir().mkpath(themes);
        QVERIFY(QFile::link(dir, link));
    } else {
        target = leadsOut ? outside + QStringLiteral("/victim") : themes + QStringLiteral("T/real");
        link = themes + QStringLiteral("T/") + m_fileName;
        QVERIFY(writeFile(target, content));
        // Here T is a real directory and must exist to hold the link. When the target lies
        // outside, writeFile has not made it.
        QDir().mkpath(themes + QStringLiteral("T"));
        QVERIFY(QFile::link(target, link));
    }
    const QString path = themes + QStringLiteral("T/") + m_fileName;
    const QString linkTarget = QFileInfo(link).symLinkTarget();
    // Empty when nothing leads out, as the directory does not exist then.
    const QStringList outsideBefore = QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    GrinmarkTheme provider = newProvider();
    if (leadsOut) {
        const QString reason = linkedDirectory ? QStringLiteral("the theme's directory is a symbolic link that leads out of its parent")
                                               : QStringLiteral("the file is a symbolic link that leads out of the theme's directory");
        // The reason is plain text, so it is escaped. The pattern is not anchored, so the
        // temporary path before "T/" does not matter.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(
            QStringLiteral("T/") + m_fileName + QStringLiteral("\" can't open WriteOnly! \"") + reason + QLatin1Char('"'))));
    }
    if (create) {
        provider.setThemeName(QStringLiteral("T"));
        provider.createNew();
    } else {
        // Reading through the link is allowed even when it leads out, and so is an edit in memory;
        // only writing to disk is refused.
        QVERIFY(provider.loadTheme(path));
        QVERIFY(provider.addEmoticon(m_home.filePath(QStringLiteral("x.png")), QStringLiteral(":x"), GrinmarkProvider::DoNotCopy));
        if (linkedDirectory && leadsOut) {
            // nor is a picture copied there
            const QString picture = m_home.filePath(QStringLiteral("c.png"));
            QVERIFY(QImage(2, 2, QImage::Format_ARGB32).save(picture));
            QTest::ignoreMessage(QtWarningMsg, "There was a problem copying the emoticon \"the theme's directory is a "
                                               "symbolic link that leads out of its parent\"");
            QVERIFY(!provider.addEmoticon(picture, QStringLiteral(":c"), GrinmarkProvider::Copy));
        }
        provider.save();
    }

    // A save that put a plain file in place of the link would make symLinkTarget empty here.
    QCOMPARE(QFileInfo(link).symLinkTarget(), linkTarget);
    if (leadsOut) {
        QCOMPARE(readFile(target), content);
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), outsideBefore);
        // The listing above sees only the top of outside. For a linked directory the target lies
        // one level down, in outside/T, where a copied c.png or a leftover temporary file would
        // make the count 2.
        QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    } else {
        QVERIFY(readFile(target).contains(":x"));
    }
}

XmlProviderTest::XmlProviderTest(const QString &plugin, const QString &fileName, const QString &root)
    : ProviderTest(plugin, fileName)
    , m_root(root)
{
}

void XmlProviderTest::brokenFileIsNotSaved()
{
    // The root element is opened but not closed, so the parser fails at the end of the file.
    const QByteArray broken = "<" + m_root.toUtf8() + ">";
    const QString path = writeTheme(QStringLiteral("Broken"), broken);
    GrinmarkTheme provider = newProvider();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Broken/") + m_fileName + QStringLiteral("\" can't copy to xml!$")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("line: \\d+ column: \\d+$")));
    QVERIFY(!provider.loadTheme(path));
    // The name is set even though parsing failed, unlike a load of a missing file, which keeps the
    // earlier name.
    QCOMPARE(provider.themeName(), QStringLiteral("Broken"));
    // the half-parsed document is not kept, so nothing truncated is ever saved over the file
    QVERIFY(!provider.addEmoticon(m_home.filePath(QStringLiteral("x.png")), QStringLiteral(":x"), GrinmarkProvider::DoNotCopy));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Broken/") + m_fileName
                                                          + QStringLiteral("\" was not loaded, not saving over it$")));
    provider.save();
    QCOMPARE(readFile(path), broken);
}

// Rows with an empty warning must load and show one emoticon; the others must be refused with that
// warning. The accepted rows sit close to the limits, so that a check made too strict is noticed
// as well.
void XmlProviderTest::hostileFiles_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("warning"); // after the path; empty: loads
    QTest::addColumn<QString>("detail");  // the second warning of a malformed file

    const QByteArray open = "<" + m_root.toUtf8() + ">";
    const QByteArray close = "</" + m_root.toUtf8() + ">";
    const QString tooDeep = QStringLiteral("refused: \"elements nest deeper than 64 levels\"");
    const QString entities = QStringLiteral("refused: \"the document type declares entities\"");
    // Every element is closed again, so the depth is the only ground for refusing it.
    const QByteArray deep = QByteArray("<a>").repeated(30000) + QByteArray("</a>").repeated(30000);
    QTest::newRow("deep nesting") << open + deep + close << tooDeep << QString();
    // a reader with namespaces stops at the undeclared prefix, before the depth
    QTest::newRow("deep nesting after a prefix") << open + "<p:q/>" + QByteArray("<x>").repeated(100000) << tooDeep << QString();

    // A file of about 9 KB that would expand to 1000 times 4000, or 4,000,000, characters. It is
    // far below the size limit, so only the check for entity declarations can stop it.
    const QByteArray body = "<!DOCTYPE " + m_root.toUtf8() + " [<!ENTITY big \"" + QByteArray(4000, 'x') + "\">]>"
        + themeFile({{QStringLiteral("a.png"), {QStringLiteral("REFERENCES")}}})
              .replace("REFERENCES", QByteArray("&big;").repeated(1000));
    QTest::newRow("entity expansion") << body << entities << QString();
    // a reader that gives up at the declaration never sees the entities
    QTest::newRow("entities after version 1.1") << "<?xml version=\"1.1\"?>" + body << QStringLiteral("can't copy to xml!")
                                                << QStringLiteral("^\"Unsupported XML version.\" line: 1 column: \\d+$");
    QTest::newRow("entities after an unknown encoding") << "<?xml version=\"1.0\" encoding=\"x-bogus\"?>" + body
                                                        << QStringLiteral("can't copy to xml!")
                                                        << QStringLiteral("^\"Encoding x-bogus is unsupported\" line: 1 column: \\d+$");
    QTest::newRow("too large") << open + QByteArray(9 * 1024 * 1024, ' ') + close
                               << QStringLiteral("refused: \"the file is larger than 8 MiB\"") << QString();

    const QByteArray one = themeFile({{QStringLiteral("a.png"), {QStringLiteral(":a")}}});
    // A doctype alone is no ground for refusal, only one that declares entities.
    QTest::newRow("plain doctype") << "<!DOCTYPE " + m_root.toUtf8() + " SYSTEM \"theme.dtd\">" + one << QString() << QString();
    // Finds the end of the root's start tag, with any attributes it has. The offset counts
    // characters but is used on bytes below, so themeFile must put nothing but ASCII before that
    // point.
    const QRegularExpressionMatch start = QRegularExpression(QStringLiteral("<") + m_root + QStringLiteral("[^>]*>"))
                                              .match(QString::fromUtf8(one));
    QVERIFY(start.hasMatch());
    QByteArray levels = one;
    // The root is level 1 and the 63 nested elements reach level 64, the deepest that is accepted.
    levels.insert(start.capturedEnd(), QByteArray("<a>").repeated(63) + QByteArray("</a>").repeated(63));
    QTest::newRow("64 levels") << levels << QString() << QString();
}

void XmlProviderTest::hostileFiles()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, warning);
    QFETCH(QString, detail);
    const QString path = writeTheme(QStringLiteral("Hostile"), xml, {QStringLiteral("a.png")});
    GrinmarkTheme provider = newProvider();
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(QStringLiteral("Hostile/") + m_fileName
                                                                                        + QStringLiteral("\" ") + warning)));
    // Unlike warning, detail is a regular expression already and must not be escaped, as it holds
    // \d+ for the column.
    if (!detail.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(detail));
    QCOMPARE(provider.loadTheme(path), warning.isEmpty());
    QCOMPARE(provider.emoticonsMap().size(), warning.isEmpty() ? 1 : 0);
}

void XmlProviderTest::saveWritesUtf8_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::newRow("UTF-16") << QByteArray("UTF-16");
    QTest::newRow("ISO-8859-1") << QByteArray("ISO-8859-1");
}

// The theme is read in its own encoding but saved as UTF-8. The euro sign shows why: ISO-8859-1
// has no such character, so a save in the old encoding could not hold the added text.
void XmlProviderTest::saveWritesUtf8()
{
    QFETCH(QByteArray, encoding);
    // The declaration is put in front here, so themeFile must not begin with one of its own.
    const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n").arg(QString::fromLatin1(encoding))
        + QString::fromUtf8(themeFile({{QStringLiteral("a.png"), {QStringLiteral(":\u00e9")}}}));
    const QString path = writeTheme(QStringLiteral("Encoded"), QTextCodec::codecForName(encoding)->fromUnicode(xml),
                                    {QStringLiteral("a.png"), QStringLiteral("b.png")});
    GrinmarkTheme provider = newProvider();
    QVERIFY(provider.loadTheme(path));
    const QString b = m_data + QStringLiteral("/emoticons/Encoded/b.png");
    QVERIFY(provider.addEmoticon(b, QStringLiteral(":\u20ac"), GrinmarkProvider::DoNotCopy));
    provider.save();

    const QByteArray saved = readFile(path);
    QVERIFY2(saved.startsWith("<?xml version='1.0' encoding='UTF-8'?>\n"), saved.constData());
    QVERIFY2(saved.contains(":\xc3\xa9<") && saved.contains(":\xe2\x82\xac<"), saved.constData());
    GrinmarkTheme reloaded = newProvider();
    QVERIFY(reloaded.loadTheme(path));
    QCOMPARE(relativeMap(reloaded), Map({{QStringLiteral("user:/emoticons/Encoded/a.png"), {QStringLiteral(":\u00e9")}},
                                         {QStringLiteral("user:/emoticons/Encoded/b.png"), {QStringLiteral(":\u20ac")}}}));
    // and stays so, save after save
    reloaded.save();
    QCOMPARE(readFile(path), saved);
}

// themeFile puts these texts in unescaped, so they reach the parser as markup. Processing
// instructions and comments split a text without being part of it, so "a<?p q?>b" reads as "ab",
// while the CDATA section gives a literal "<d>". Saving must not change what is read.
void XmlProviderTest::saveKeepsMarkupInTexts()
{
    const QStringList texts{QStringLiteral("a<?p q?>b"), QStringLiteral("<!--c-->c"), QStringLiteral("<![CDATA[<d>]]>"),
                            QStringLiteral("e<?p?>"), QStringLiteral("f<?p?><?q?>g")};
    const Map expected{{QStringLiteral("user:/emoticons/Markup/a.png"),
                        {QStringLiteral("ab"), QStringLiteral("c"), QStringLiteral("<d>"), QStringLiteral("e"),
                         QStringLiteral("fg")}}};
    const QString path = writeTheme(QStringLiteral("Markup"), themeFile({{QStringLiteral("a.png"), texts}}), {QStringLiteral("a.png")});
    GrinmarkTheme provider = newProvider();
    QVERIFY(provider.loadTheme(path));
    QCOMPARE(relativeMap(provider), expected);
    // twice: what one save adds, the next one would add again
    for (int i = 0; i < 2; ++i) {
        provider.save();
        GrinmarkTheme reloaded = newProvider();
        QVERIFY(reloaded.loadTheme(path));
        QCOMPARE(relativeMap(reloaded), expected);
    }
}

// The map has one entry per picture, so of two listings of a.png the later one, ":2", hides ":1".
void XmlProviderTest::removePictureListedTwice()
{
    const QString path = writeTheme(QStringLiteral("Twice"),
                                    themeFile({{QStringLiteral("a.png"), {QStringLiteral(":1")}},
                                               {QStringLiteral("a.png"), {QStringLiteral(":2")}},
                                               {QStringLiteral("b.png"), {QStringLiteral(":b")}}}),
                                    {QStringLiteral("a.png"), QStringLiteral("b.png")});
    const QString a = m_data + QStringLiteral("/emoticons/Twice/a.png");
    GrinmarkTheme provider = newProvider();
    QVERIFY(provider.loadTheme(path));
    QCOMPARE(provider.emoticonsMap().value(a), QStringList{QStringLiteral(":2")});

    // the emoticon that the map shows goes, and the map then shows what a reload does
    QVERIFY(provider.removeEmoticon(QStringLiteral(":2")));
    QCOMPARE(provider.emoticonsMap().value(a), QStringList{QStringLiteral(":1")});
    // The tokenizer must agree with the map: ":2" is plain text now and ":1" leads to the picture.
    QCOMPARE(provider.tokenize(QStringLiteral(":2"), GrinmarkTheme::RelaxedParse).value(0).type, GrinmarkTheme::Text);
    QCOMPARE(provider.tokenize(QStringLiteral(":1"), GrinmarkTheme::RelaxedParse).value(0).picPath, a);
    provider.save();
    GrinmarkTheme reloaded = newProvider();
    QVERIFY(reloaded.loadTheme(path));
    QCOMPARE(relativeMap(reloaded), relativeMap(provider));

    // With its last listing gone, the picture leaves the map altogether, and the reload below
    // finds only b.png.
    QVERIFY(provider.removeEmoticon(QStringLiteral(":1")));
    QVERIFY(!provider.emoticonsMap().contains(a));
    provider.save();
    GrinmarkTheme again = newProvider();
    QVERIFY(again.loadTheme(path));
    QCOMPARE(relativeMap(again), Map({{QStringLiteral("user:/emoticons/Twice/b.png"), {QStringLiteral(":b")}}}));
}
