#include <grinmarkprovider.h>
#include <grinmarktheme.h>

#include <vxpluginfactory.h>
#include <vxpluginloader.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextCodec>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using Map = QMap<QString, QStringList>;
Q_DECLARE_METATYPE(Map)

class tst_OrmelEmoticons : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void load_data();
    void load();
    void picturesFollowTheThemeName();
    void edit();
    void addCopiesWithoutOverwriting();
    void editsNeedALoadedTheme();
    void saveNeedsTheFile();
    void failedWriteKeepsTheOldFile();
    void saveWritesUtf8_data();
    void saveWritesUtf8();
    void newTheme();
    void hostileFiles_data();
    void hostileFiles();

private:
    GrinmarkTheme newProvider();
    QString theme(const QString &name, const QByteArray &xml, const QStringList &pictures = {},
                  const QString &root = QString());
    Map relativeMap(const GrinmarkTheme &theme) const;
    static QByteArray readFile(const QString &path);
    QTemporaryDir m_home;
    QString m_data;
    QString m_system;
    QList<GrinmarkProvider *> m_providers;
};

void tst_OrmelEmoticons::initTestCase()
{
    QVERIFY2(m_home.isValid(), qPrintable(m_home.errorString()));
    m_data = m_home.filePath(QStringLiteral("data"));
    m_system = m_home.filePath(QStringLiteral("system"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_system));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_home.filePath(QStringLiteral("configdirs"))));
    QVERIFY(VxPluginLoader(QStringLiteral("zorvel/emoticonsthemes/facetpack_ormel")).factory());
}

void tst_OrmelEmoticons::init()
{
    qDeleteAll(m_providers);
    m_providers.clear();
    QDir(m_data).removeRecursively();
    QDir(m_system).removeRecursively();
}

void tst_OrmelEmoticons::cleanupTestCase()
{
    qDeleteAll(m_providers);
    m_providers.clear();
}

GrinmarkTheme tst_OrmelEmoticons::newProvider()
{
    VxPluginFactory *factory = VxPluginLoader(QStringLiteral("zorvel/emoticonsthemes/facetpack_ormel")).factory();
    GrinmarkProvider *provider = factory ? factory->create<GrinmarkProvider>() : nullptr;
    if (provider)
        m_providers << provider;
    return GrinmarkTheme(provider);
}

// Writes a theme directory and its pictures; returns the path of its emoticons.xml.
QString tst_OrmelEmoticons::theme(const QString &name, const QByteArray &xml, const QStringList &pictures,
                                  const QString &root)
{
    const QString dir = (root.isEmpty() ? m_data : root) + QStringLiteral("/emoticons/") + name;
    QDir().mkpath(dir);
    for (const QString &picture : pictures) {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::green);
        QDir().mkpath(QFileInfo(dir + QLatin1Char('/') + picture).absolutePath());
        image.save(dir + QLatin1Char('/') + picture, "PNG");
    }
    QFile file(dir + QStringLiteral("/emoticons.xml"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(xml);
    return file.fileName();
}

Map tst_OrmelEmoticons::relativeMap(const GrinmarkTheme &theme) const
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

QByteArray tst_OrmelEmoticons::readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void tst_OrmelEmoticons::load_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<Map>("map");

    const QString t = QStringLiteral("user:/emoticons/T/");
    QTest::newRow("plain") << QByteArray("<?xml version=\"1.0\"?><messaging-emoticon-map><emoticon file=\"a.png\">"
                                         "<string>:)</string><string>:-)</string></emoticon></messaging-emoticon-map>")
                           << QStringList{QStringLiteral("a.png")} << true
                           << Map{{t + QStringLiteral("a.png"), {QStringLiteral(":)"), QStringLiteral(":-)")}}};
    QTest::newRow("untrimmed strings") << QByteArray("<messaging-emoticon-map><emoticon file=\"a.png\"><string> :) </string>"
                                                     "<string>&lt;3</string></emoticon></messaging-emoticon-map>")
                                       << QStringList{QStringLiteral("a.png")} << true
                                       << Map{{t + QStringLiteral("a.png"), {QStringLiteral(" :) "), QStringLiteral("<3")}}};
    QTest::newRow("name without suffix") << QByteArray("<messaging-emoticon-map><emoticon file=\"a\"><string>:a</string>"
                                                       "</emoticon></messaging-emoticon-map>")
                                         << QStringList{QStringLiteral("a.png")} << true
                                         << Map{{t + QStringLiteral("a.png"), {QStringLiteral(":a")}}};
    QTest::newRow("exact name first") << QByteArray("<messaging-emoticon-map><emoticon file=\"a\"><string>:a</string>"
                                                    "</emoticon></messaging-emoticon-map>")
                                      << QStringList{QStringLiteral("a"), QStringLiteral("a.png")} << true
                                      << Map{{t + QStringLiteral("a"), {QStringLiteral(":a")}}};
    QTest::newRow("missing picture skipped") << QByteArray("<messaging-emoticon-map><emoticon file=\"gone.png\"><string>:g</string>"
                                                           "</emoticon><emoticon file=\"a.png\"><string>:a</string></emoticon>"
                                                           "</messaging-emoticon-map>")
                                             << QStringList{QStringLiteral("a.png")} << true
                                             << Map{{t + QStringLiteral("a.png"), {QStringLiteral(":a")}}};
    QTest::newRow("root in other case") << QByteArray("<Messaging-Emoticon-Map><emoticon file=\"a.png\"><string>:a</string>"
                                                      "</emoticon></Messaging-Emoticon-Map>")
                                        << QStringList{QStringLiteral("a.png")} << false << Map();
    QTest::newRow("elements in other case") << QByteArray("<messaging-emoticon-map><Emoticon file=\"a.png\"><string>:a</string>"
                                                          "</Emoticon><emoticon file=\"b.png\"><String>:b</String><string>:B</string>"
                                                          "<x><string>:deep</string></x></emoticon></messaging-emoticon-map>")
                                            << QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")} << true
                                            << Map{{t + QStringLiteral("b.png"), {QStringLiteral(":B")}}};
    QTest::newRow("no strings") << QByteArray("<messaging-emoticon-map><emoticon file=\"a.png\"/></messaging-emoticon-map>")
                                << QStringList{QStringLiteral("a.png")} << true << Map();
    QTest::newRow("same picture twice") << QByteArray("<messaging-emoticon-map><emoticon file=\"a.png\"><string>:1</string>"
                                                      "</emoticon><emoticon file=\"a.png\"><string>:2</string></emoticon>"
                                                      "</messaging-emoticon-map>")
                                        << QStringList{QStringLiteral("a.png")} << true
                                        << Map{{t + QStringLiteral("a.png"), {QStringLiteral(":2")}}};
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

    const QString path = theme(QStringLiteral("T"), xml, pictures);
    GrinmarkTheme provider = newProvider();
    QCOMPARE(provider.loadTheme(path), loaded);
    QCOMPARE(relativeMap(provider), map);
    QCOMPARE(provider.themeName(), QStringLiteral("T"));
    QCOMPARE(provider.fileName(), QStringLiteral("emoticons.xml"));
    QCOMPARE(provider.themePath(), m_data + QStringLiteral("/emoticons/T"));
}

void tst_OrmelEmoticons::picturesFollowTheThemeName()
{
    const QByteArray xml = "<messaging-emoticon-map><emoticon file=\"u.png\"><string>:u</string></emoticon>"
                           "<emoticon file=\"s.png\"><string>:s</string></emoticon></messaging-emoticon-map>";
    theme(QStringLiteral("Both"), xml, {QStringLiteral("u.png"), QStringLiteral("s.png")}, m_system);
    theme(QStringLiteral("Both"), xml, {QStringLiteral("u.png")});
    // a copy of the file outside the data directories still finds its pictures by name
    const QString elsewhere = theme(QStringLiteral("Both"), xml, {}, m_home.filePath(QStringLiteral("elsewhere")));
    GrinmarkTheme provider = newProvider();
    QVERIFY(provider.loadTheme(elsewhere));
    QCOMPARE(relativeMap(provider), Map({{QStringLiteral("user:/emoticons/Both/u.png"), {QStringLiteral(":u")}},
                                         {QStringLiteral("system:/emoticons/Both/s.png"), {QStringLiteral(":s")}}}));
    // and the parser uses them
    const QString html = provider.parseEmoticons(QStringLiteral(":s"), GrinmarkTheme::RelaxedParse);
    QVERIFY2(html.contains(QLatin1String("width=\"8\"")), qPrintable(html));
}

void tst_OrmelEmoticons::edit()
{
    const QString path = theme(QStringLiteral("Edit"),
                               "<?xml version=\"1.0\"?>\n<messaging-emoticon-map><emoticon file=\"gone.png\"><string>:g</string>"
                               "</emoticon><emoticon file=\"b\"><string>:b</string></emoticon></messaging-emoticon-map>",
                               {QStringLiteral("b.png")});
    const QByteArray before = readFile(path);
    GrinmarkTheme provider = newProvider();
    QVERIFY(provider.loadTheme(path));
    const QString picture = m_home.filePath(QStringLiteral("new.png"));

    QVERIFY(provider.addEmoticon(picture, QStringLiteral(":) :-)"), GrinmarkProvider::DoNotCopy));
    QCOMPARE(provider.emoticonsMap().value(picture), QStringList({QStringLiteral(":)"), QStringLiteral(":-)")}));
    QCOMPARE(provider.tokenize(QStringLiteral(":-)"), GrinmarkTheme::RelaxedParse).value(0).picPath, picture);
    QVERIFY(provider.addEmoticon(picture + QStringLiteral("2"), QStringLiteral(" ;) "), GrinmarkProvider::DoNotCopy));
    QCOMPARE(provider.emoticonsMap().value(picture + QStringLiteral("2")),
             QStringList({QString(), QStringLiteral(";)"), QString()}));
    QCOMPARE(readFile(path), before);

    provider.save();
    const QByteArray saved = readFile(path);
    QVERIFY2(saved.contains("<emoticon file=\"gone.png\">"), saved.constData());
    QVERIFY2(saved.contains("    <emoticon file=\"new.png\">\n        <string>:)</string>\n        <string>:-)</string>\n"),
             saved.constData());
    QVERIFY2(saved.contains("<emoticon file=\"new.png2\">\n        <string></string>\n        <string>;)</string>\n"
                            "        <string></string>\n"),
             saved.constData());

    // the texts must come in stored order
    QVERIFY(!provider.removeEmoticon(QStringLiteral(":-) :)")));
    QVERIFY(provider.removeEmoticon(QStringLiteral(":) :-)")));
    QVERIFY(!provider.emoticonsMap().contains(picture));
    QCOMPARE(provider.tokenize(QStringLiteral(":-)"), GrinmarkTheme::RelaxedParse).value(0).type, GrinmarkTheme::Text);
    // found through a file attribute without suffix
    QVERIFY(provider.removeEmoticon(QStringLiteral(":b")));
    QVERIFY(!provider.removeEmoticon(QStringLiteral(":b")));
    provider.save();
    const QByteArray after = readFile(path);
    QVERIFY(!after.contains("new.png\""));
    QVERIFY(!after.contains("\"b\""));

    GrinmarkTheme reloaded = newProvider();
    QVERIFY(reloaded.loadTheme(path));
    QCOMPARE(reloaded.emoticonsMap().size(), 0); // only new.png2 is left, and its picture is not in the theme
}

void tst_OrmelEmoticons::addCopiesWithoutOverwriting()
{
    const QString path = theme(QStringLiteral("Copy"), "<messaging-emoticon-map/>");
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

    QTest::ignoreMessage(QtWarningMsg, "There was a problem copying the emoticon");
    QVERIFY(!provider.addEmoticon(source, QStringLiteral(":again"), GrinmarkProvider::Copy));
    QVERIFY(!provider.emoticonsMap().values().contains({QStringLiteral(":again")}));
}

void tst_OrmelEmoticons::editsNeedALoadedTheme()
{
    GrinmarkTheme fresh = newProvider();
    QVERIFY(!fresh.addEmoticon(m_home.filePath(QStringLiteral("x.png")), QStringLiteral(":x"), GrinmarkProvider::DoNotCopy));
    QVERIFY(!fresh.removeEmoticon(QStringLiteral(":x")));

    GrinmarkTheme broken = newProvider();
    const QString path = theme(QStringLiteral("Broken"), "<messaging-emoticon-map>");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Broken/emoticons.xml\" can't copy to xml!$")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("line: \\d+ column: \\d+$")));
    QVERIFY(!broken.loadTheme(path));
    QCOMPARE(broken.themeName(), QStringLiteral("Broken"));
    // the half-parsed document is not kept, so nothing truncated is ever saved over the file
    QVERIFY(!broken.addEmoticon(m_home.filePath(QStringLiteral("x.png")), QStringLiteral(":x"), GrinmarkProvider::DoNotCopy));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Broken/emoticons.xml\" was not loaded, not saving over it$")));
    broken.save();
    QCOMPARE(readFile(path), QByteArray("<messaging-emoticon-map>"));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("nowhere/emoticons.xml\" doesn't exist!$")));
    QVERIFY(!broken.loadTheme(m_home.filePath(QStringLiteral("nowhere/emoticons.xml"))));
    QCOMPARE(broken.themeName(), QStringLiteral("Broken"));
}

void tst_OrmelEmoticons::saveNeedsTheFile()
{
    const QString path = theme(QStringLiteral("Deleted"), "<messaging-emoticon-map/>");
    GrinmarkTheme provider = newProvider();
    QVERIFY(provider.loadTheme(path));
    QVERIFY(QFile::remove(path));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Deleted/emoticons.xml\" doesn't exist!$")));
    provider.save();
    QVERIFY(!QFile::exists(path));
}

void tst_OrmelEmoticons::failedWriteKeepsTheOldFile()
{
    QByteArray xml = "<messaging-emoticon-map>";
    for (int i = 0; i < 200; ++i)
        xml += "<emoticon file=\"p" + QByteArray::number(i) + ".png\"><string>:" + QByteArray::number(i) + "</string></emoticon>";
    xml += "</messaging-emoticon-map>";
    const QString path = theme(QStringLiteral("Full"), xml);
    GrinmarkTheme provider = newProvider();
    QVERIFY(provider.loadTheme(path));
    QVERIFY(provider.addEmoticon(m_home.filePath(QStringLiteral("more.png")), QStringLiteral(":more"), GrinmarkProvider::DoNotCopy));

    // A file size limit makes the write fail part way, as a full disk does.
    struct rlimit old;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    limited.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Full/emoticons.xml\" can't open WriteOnly!")));
    provider.save();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(readFile(path), xml);
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("emoticons.xml")});
    provider.save();
    QVERIFY(readFile(path).contains(":more"));
}

void tst_OrmelEmoticons::saveWritesUtf8_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::newRow("UTF-16") << QByteArray("UTF-16");
    QTest::newRow("ISO-8859-1") << QByteArray("ISO-8859-1");
}

void tst_OrmelEmoticons::saveWritesUtf8()
{
    QFETCH(QByteArray, encoding);
    const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n<messaging-emoticon-map><emoticon file=\"a.png\">"
                                       "<string>:\u00e9</string></emoticon></messaging-emoticon-map>")
                            .arg(QString::fromLatin1(encoding));
    const QString path = theme(QStringLiteral("Encoded"), QTextCodec::codecForName(encoding)->fromUnicode(xml),
                               {QStringLiteral("a.png"), QStringLiteral("b.png")});
    GrinmarkTheme provider = newProvider();
    QVERIFY(provider.loadTheme(path));
    const QString b = m_data + QStringLiteral("/emoticons/Encoded/b.png");
    QVERIFY(provider.addEmoticon(b, QStringLiteral(":\u20ac"), GrinmarkProvider::DoNotCopy));
    provider.save();

    const QByteArray saved = readFile(path);
    QVERIFY2(saved.startsWith("<?xml version='1.0' encoding='UTF-8'?>\n"), saved.constData());
    QVERIFY2(saved.contains("<string>:\xc3\xa9</string>") && saved.contains("<string>:\xe2\x82\xac</string>"), saved.constData());
    GrinmarkTheme reloaded = newProvider();
    QVERIFY(reloaded.loadTheme(path));
    QCOMPARE(relativeMap(reloaded), Map({{QStringLiteral("user:/emoticons/Encoded/a.png"), {QStringLiteral(":\u00e9")}},
                                         {QStringLiteral("user:/emoticons/Encoded/b.png"), {QStringLiteral(":\u20ac")}}}));
    reloaded.save();
    QCOMPARE(readFile(path), saved);
}

void tst_OrmelEmoticons::newTheme()
{
    GrinmarkTheme provider = newProvider();
    provider.setThemeName(QStringLiteral("Brand New"));
    provider.createNew();
    const QString path = m_data + QStringLiteral("/emoticons/Brand New/emoticons.xml");
    QCOMPARE(readFile(path), QByteArray("<?xml version=\"1.0\"?>\n<messaging-emoticon-map/>\n"));
    // the provider itself has loaded nothing
    QVERIFY(!provider.addEmoticon(m_home.filePath(QStringLiteral("x.png")), QStringLiteral(":x"), GrinmarkProvider::DoNotCopy));

    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("old content");
    file.close();
    provider.createNew();
    QCOMPARE(readFile(path), QByteArray("<?xml version=\"1.0\"?>\n<messaging-emoticon-map/>\n"));
    QVERIFY(provider.loadTheme(path));
    QVERIFY(provider.addEmoticon(m_home.filePath(QStringLiteral("x.png")), QStringLiteral(":x"), GrinmarkProvider::DoNotCopy));
}

void tst_OrmelEmoticons::hostileFiles_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("warning"); // after the path; empty: loads
    QTest::addColumn<QString>("detail");  // the second warning of a malformed file

    const QString tooDeep = QStringLiteral("refused: \"elements nest deeper than 64 levels\"");
    const QString entities = QStringLiteral("refused: \"the document type declares entities\"");
    const QByteArray deep = QByteArray("<a>").repeated(30000) + QByteArray("</a>").repeated(30000);
    QTest::newRow("deep nesting") << "<messaging-emoticon-map>" + deep + "</messaging-emoticon-map>" << tooDeep << QString();
    // a reader with namespaces stops at the undeclared prefix, before the depth
    QTest::newRow("deep nesting after a prefix") << "<messaging-emoticon-map><p:q/>" + QByteArray("<x>").repeated(100000)
                                                 << tooDeep << QString();
    const QByteArray body = "<!DOCTYPE messaging-emoticon-map [<!ENTITY big \"" + QByteArray(4000, 'x')
        + "\">]><messaging-emoticon-map><emoticon file=\"a.png\"><string>" + QByteArray("&big;").repeated(1000)
        + "</string></emoticon></messaging-emoticon-map>";
    QTest::newRow("entity expansion") << body << entities << QString();
    // a reader that gives up at the declaration never sees the entities
    QTest::newRow("entities after version 1.1") << "<?xml version=\"1.1\"?>" + body << QStringLiteral("can't copy to xml!")
                                                << QStringLiteral("^\"Unsupported XML version.\" line: 1 column: \\d+$");
    QTest::newRow("entities after an unknown encoding") << "<?xml version=\"1.0\" encoding=\"x-bogus\"?>" + body
                                                        << QStringLiteral("can't copy to xml!")
                                                        << QStringLiteral("^\"Encoding x-bogus is unsupported\" line: 1 column: \\d+$");
    QTest::newRow("too large") << "<messaging-emoticon-map>" + QByteArray(9 * 1024 * 1024, ' ') + "</messaging-emoticon-map>"
                               << QStringLiteral("refused: \"the file is larger than 8 MiB\"") << QString();
    QTest::newRow("plain doctype") << QByteArray("<!DOCTYPE messaging-emoticon-map SYSTEM \"map.dtd\"><messaging-emoticon-map>"
                                                 "<emoticon file=\"a.png\"><string>:a</string></emoticon></messaging-emoticon-map>")
                                   << QString() << QString();
    QTest::newRow("64 levels") << "<messaging-emoticon-map><emoticon file=\"a.png\"><string>:a</string></emoticon>"
            + QByteArray("<a>").repeated(63) + QByteArray("</a>").repeated(63) + "</messaging-emoticon-map>"
                               << QString() << QString();
}

void tst_OrmelEmoticons::hostileFiles()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, warning);
    QFETCH(QString, detail);
    const QString path = theme(QStringLiteral("Hostile"), xml, {QStringLiteral("a.png")});
    GrinmarkTheme provider = newProvider();
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Hostile/emoticons.xml\" ")
                                                              + QRegularExpression::escape(warning)));
    if (!detail.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(detail));
    QCOMPARE(provider.loadTheme(path), warning.isEmpty());
    QCOMPARE(provider.emoticonsMap().size(), warning.isEmpty() ? 1 : 0);
}

QTEST_GUILESS_MAIN(tst_OrmelEmoticons)
#include "tst_ormelemoticons.moc"
