/*
 * Runs the command-line tool as a child process and compares its exit code, its two output streams
 * and the files it leaves with what is expected. One temporary home serves the whole run:
 * initTestCase() directs the data and configuration directories into it, and init() empties them
 * before each test and leaves one small theme, Mine. Pellow, found below PELLOW_SHARE, is the
 * large theme to read and convert. The tests start the tool through run(), and those that must
 * show that nothing changed compare snapshot() before and after.
 */
#include "archivefixture.h"
#include "testhelpers.h"

#include <vxpluginloader.h>
#include <vxpluginmetadata.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using GrinmarkTesting::readFile;
using GrinmarkTesting::writeFile;

namespace {

struct Run
{
    // Stays -1 when the tool could not start, ran out of time or crashed, so a comparison with 0,
    // 1 or 2 fails.
    int exitCode = -1;
    QString out;
    QString err;
};

}

// Ends in a slash, so that a file name can follow directly.
static const QString s_pellow = QStringLiteral(PELLOW_SHARE "/emoticons/Pellow/");

// The element that Pellow's 24x24 picture gives for an emoticon text.
static QString element(const QString &escaped, const QString &picture, const QString &size = QStringLiteral("24\" height=\"24"))
{
    // The size closes the width's quote and opens the height's: the default 24" height="24 gives
    // width="24" height="24". The caller passes the text already escaped, since it goes into the
    // attributes as it is.
    return QStringLiteral("<img align=\"center\" title=\"%1\" alt=\"%1\" src=\"file://%2%3\" width=\"%4\" />")
        .arg(escaped, s_pellow, picture, size);
}

// QTest runs each private slot as a test, and X() once for each row that X_data() adds. The
// helpers below are plain private functions, so they are not taken for tests.
class tst_GrinmarkCli : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void parse_data();
    void parse();
    void help_data();
    void help();
    void settings();
    void listAndShow();
    void roundTrip_data();
    void roundTrip();
    void installSeveral();
    void failures_data();
    void failures();
    void check_data();
    void check();
    void checkKeepsTheFilesOrder();
    void checkPellow();
    void failedSaveKeepsTheTheme();
    void settingsThatCannotBeStored();
    void convert_data();
    void convert();
    void convertMergesSubdirectories();
    void convertKeepsAllOrNothing();

private:
    Run run(const QStringList &args, const QByteArray &input = QByteArray());
    QByteArray snapshot() const;
    // show's lines with each picture's path cut to its file name
    QStringList shown(const QString &theme);
    static QStringList installedFormats();
    // Has to be the directory that the tool takes for the user's themes, or makeTheme() would
    // write where the tool does not look.
    QString userThemes() const { return m_home.filePath(QStringLiteral("data/emoticons")); }
    void makeTheme(const QString &name, int emoticons);
    // Shared by all tests. Only data and config below it are emptied between them, so archives and
    // pictures put directly into it stay until the end.
    QTemporaryDir m_home;
};

void tst_GrinmarkCli::initTestCase()
{
    // Without the temporary home nothing may run: a failure here makes QTest skip the tests.
    QVERIFY2(m_home.isValid(), qPrintable(m_home.errorString()));
    GrinmarkTesting::XdgDirs dirs;
    dirs.dataDirs = QStringList{QStringLiteral("system"), QStringLiteral(PELLOW_SHARE)};
    // run() sets no environment of its own, so the tool inherits what is set up here.
    GrinmarkTesting::setXdgDirs(m_home, dirs);
}

// QTest calls this before each test and again before each row of data, so no row sees the themes
// or settings of the one before.
void tst_GrinmarkCli::init()
{
    // On the first call there may be nothing to remove, which counts as success.
    QDir(m_home.filePath(QStringLiteral("data"))).removeRecursively();
    // The settings go as well, which puts the tool back to its defaults; settings() checks what
    // these are.
    QDir(m_home.filePath(QStringLiteral("config"))).removeRecursively();
    makeTheme(QStringLiteral("Mine"), 1);
}

// Starts the tool with args, feeds it input and waits for its end. A start that fails needs no
// check of its own: waitForFinished() returns false then too, and the untouched Run with exit code
// -1 goes back.
Run tst_GrinmarkCli::run(const QStringList &args, const QByteArray &input)
{
    QProcess process;
    process.start(QStringLiteral(GRINMARK_CLI), args);
    // QProcess buffers this until the process is running, so there is no need to wait for the
    // start.
    process.write(input);
    // Gives the tool its end of file. A command that reads standard input, such as parse without a
    // text, would otherwise wait until the time limit.
    process.closeWriteChannel();
    Run result;
    if (!process.waitForFinished(30000)) {
        process.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed.
        process.waitForFinished();
        return result;
    }
    // After a crash exitCode() has no meaning, so it is replaced by -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    // The length is passed along so that text after a NUL byte is kept; the parse row with a NUL
    // in its input depends on it.
    result.out = QString::fromUtf8(out.constData(), out.size());
    result.err = QString::fromUtf8(err.constData(), err.size());
    return result;
}

// Every file below the user's data and configuration directories, with its content.
QByteArray tst_GrinmarkCli::snapshot() const
{
    QStringList entries;
    for (const QString &root : {m_home.filePath(QStringLiteral("data")), m_home.filePath(QStringLiteral("config"))}) {
        // Hidden entries count, so a leftover temporary file shows up, and so do directories, so
        // an empty one that a failed command left behind is noticed.
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            // A directory cannot be opened this way and enters with the hash of no bytes, so its
            // path alone is compared.
            const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            // Path and content hash make up an entry. A changed time stamp or permission goes
            // unnoticed.
            entries << path + QLatin1Char(' ')
                    + QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex());
        }
    }
    // QDirIterator promises no order, and without the sort two snapshots of the same files could
    // differ.
    entries.sort();
    return entries.join(QLatin1Char('\n')).toUtf8();
}

// Writes a theme in the emoticons.xml format whose picture pN.png has the text ":N", counted from
// 0: with 1 emoticon it holds p0.png for ":0". A QVERIFY that fails in here marks the test as
// failed but returns only from this helper, so the caller goes on.
void tst_GrinmarkCli::makeTheme(const QString &name, int emoticons)
{
    const QString dir = userThemes() + QLatin1Char('/') + name;
    // Creates the parents too, which init() has just removed.
    QVERIFY(QDir().mkpath(dir));
    QByteArray xml = "<?xml version=\"1.0\"?>\n<messaging-emoticon-map>\n";
    for (int i = 0; i < emoticons; ++i) {
        const QByteArray n = QByteArray::number(i);
        QImage picture(6, 6, QImage::Format_ARGB32);
        picture.fill(Qt::cyan);
        QVERIFY(picture.save(dir + QStringLiteral("/p%1.png").arg(i)));
        xml += "    <emoticon file=\"p" + n + ".png\">\n        <string>:" + n + "</string>\n    </emoticon>\n";
    }
    xml += "</messaging-emoticon-map>\n";
    QVERIFY(writeFile(dir + QStringLiteral("/emoticons.xml"), xml));
}

void tst_GrinmarkCli::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("output");

    // Both texts are given as the tool must write them: "<3" stands as "&lt;3" in the title and
    // alt attributes.
    const QString smile = element(QStringLiteral(":-)"), QStringLiteral("smile.png"));
    const QString heart = element(QStringLiteral("&lt;3"), QStringLiteral("heart.png"));
    const QStringList pellow{QStringLiteral("parse"), QStringLiteral("--theme"), QStringLiteral("Pellow")};
    // Three arguments come out joined by single blanks and ended by a newline. The "<" of "a<b"
    // belongs to no emoticon and is escaped.
    QTest::newRow("plain text") << pellow + QStringList{QStringLiteral("Hello"), QStringLiteral(":-)"), QStringLiteral("<3 if a<b")}
                                << QByteArray() << QStringLiteral("Hello ") + smile + QLatin1Char(' ') + heart
                                       + QStringLiteral(" if a&lt;b\n");
    // Names no theme, so the current one is used; that is Pellow, as init() has removed the
    // settings.
    QTest::newRow("current theme") << QStringList{QStringLiteral("parse"), QStringLiteral("x :-)")} << QByteArray()
                                   << QStringLiteral("x ") + smile + QLatin1Char('\n');
    // With --html the input counts as markup: the tags pass unchanged, "&lt;3" is the heart, and
    // the bare "<3" is left as it is.
    QTest::newRow("html") << pellow + QStringList{QStringLiteral("--html"), QStringLiteral("<b>:-)</b> &lt;3 <3")}
                          << QByteArray() << QStringLiteral("<b>") + smile + QStringLiteral("</b> ") + heart + QStringLiteral(" <3\n");
    // An exclusion holds for one text, not for its picture: ":-)" stays text while ":)", which has
    // the same picture, is still replaced. What is excluded is escaped all the same.
    QTest::newRow("exclude") << pellow + QStringList{QStringLiteral("--exclude"), QStringLiteral(":-)"), QStringLiteral("--exclude"),
                                                     QStringLiteral("<3"), QStringLiteral(":-) <3 :)")}
                             << QByteArray()
                             << QStringLiteral(":-) &lt;3 ") + element(QStringLiteral(":)"), QStringLiteral("smile.png")) + QLatin1Char('\n');
    // This row and the next differ only in the mode: a text that directly follows a letter is left
    // alone in strict mode and replaced in relaxed mode.
    QTest::newRow("strict") << pellow + QStringList{QStringLiteral("--strict"), QStringLiteral("a:)")} << QByteArray()
                            << QStringLiteral("a:)\n");
    QTest::newRow("relaxed") << pellow + QStringList{QStringLiteral("--relaxed"), QStringLiteral("a:)")} << QByteArray()
                             << QStringLiteral("a") + element(QStringLiteral(":)"), QStringLiteral("smile.png")) + QLatin1Char('\n');
    // The third argument of element() carries both numbers across the quotes, so 10x12 gives
    // width="10" height="12".
    QTest::newRow("size") << pellow + QStringList{QStringLiteral("--size"), QStringLiteral("10x12"), QStringLiteral(":-)")}
                          << QByteArray() << element(QStringLiteral(":-)"), QStringLiteral("smile.png"), QStringLiteral("10\" height=\"12")) + QLatin1Char('\n');
    // Text from standard input keeps its own line ends, and no further newline is added at the
    // end.
    QTest::newRow("standard input") << pellow << QByteArray("one :-)\ntwo & three\n")
                                    << QStringLiteral("one ") + smile + QStringLiteral("\ntwo &amp; three\n");
    // The length 9 is needed because the array would otherwise end at the NUL. The input has no
    // newline at its end, and neither has the output.
    QTest::newRow("NUL in standard input") << pellow << QByteArray("a\0b :-) c", 9)
                                           << QStringLiteral("a") + QChar(0) + QStringLiteral("b ") + smile + QStringLiteral(" c");
    // Without the "--" the text "-_-" would be read as options.
    QTest::newRow("text after --") << pellow + QStringList{QStringLiteral("--"), QStringLiteral("-_-")} << QByteArray()
                                   << element(QStringLiteral("-_-"), QStringLiteral("annoyed.png")) + QLatin1Char('\n');
    // U+1F600 takes two UTF-16 units and four bytes in UTF-8, so a position counted in the wrong
    // unit would misplace the picture that follows.
    QTest::newRow("unicode") << pellow + QStringList{QStringLiteral("gr\u00fc\u00dfe \U0001F600 :-)")} << QByteArray()
                             << QStringLiteral("gr\u00fc\u00dfe \U0001F600 ") + smile + QLatin1Char('\n');
}

void tst_GrinmarkCli::parse()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(QString, output);
    const Run result = run(args, input);
    // Compared first, so that a failure shows the tool's own message rather than just a wrong exit
    // code.
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, output);
}

void tst_GrinmarkCli::help_data()
{
    QTest::addColumn<QString>("command");
    // A command added to the tool needs its name here to have its help tested.
    for (const char *command : {"parse", "list", "show", "current", "use", "mode", "new", "add", "remove", "install", "check", "convert"})
        QTest::newRow(command) << QString::fromLatin1(command);
}

void tst_GrinmarkCli::help()
{
    QFETCH(QString, command);
    // Asking a command for help must not carry it out; new and install, for example, would leave
    // files behind.
    const QByteArray before = snapshot();
    const Run result = run({command, QStringLiteral("--help")});
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.out.startsWith(QStringLiteral("Usage: grinmark [options] ") + command), qPrintable(result.out));
    QCOMPARE(snapshot(), before);

    const Run overview = run({QStringLiteral("--help")});
    QCOMPARE(overview.exitCode, 0);
    // The overview has to list the command at the start of a line, indented by two blanks. The
    // blank after it keeps a longer word with the same beginning from passing.
    QVERIFY(overview.out.contains(QLatin1Char('\n') + QStringLiteral("  ") + command + QLatin1Char(' ')));
    const Run version = run({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    QVERIFY(version.out.startsWith(QLatin1String("grinmark ")));
}

void tst_GrinmarkCli::settings()
{
    // The tool prints the theme and, on a second line, the mode as a number. With no settings
    // stored these are Pellow and 2.
    QCOMPARE(run({QStringLiteral("current")}).out, QStringLiteral("Pellow\n2\n"));
    Run result = run({QStringLiteral("use"), QStringLiteral("Mine")});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QString());
    QCOMPARE(run({QStringLiteral("mode"), QStringLiteral("strict"), QStringLiteral("--skip-html")}).exitCode, 0);
    // Each call is a new process, so the values printed here were stored and read back.
    QCOMPARE(run({QStringLiteral("current")}).out, QStringLiteral("Mine\n5\n"));
    QCOMPARE(run({QStringLiteral("mode"), QStringLiteral("relaxed")}).exitCode, 0);
    // Back to 2 and not to some mixture: mode replaces the whole value, so the earlier --skip-html
    // is gone too.
    QCOMPARE(run({QStringLiteral("current")}).out, QStringLiteral("Mine\n2\n"));
    // the current theme is what show and parse use without a name
    QVERIFY(run({QStringLiteral("show")}).out.endsWith(QLatin1String("/p0.png\t:0\n")));
}

void tst_GrinmarkCli::listAndShow()
{
    // Two empty directories in the user's data, one of them with the name of a theme that exists
    // elsewhere.
    QDir().mkpath(userThemes() + QStringLiteral("/Pellow"));
    QDir().mkpath(userThemes() + QStringLiteral("/aaa"));
    // The user's names come first, capitals before small letters, then those of the other data
    // directories. A directory without a theme file is listed, and a name found in two places is
    // listed twice.
    QCOMPARE(run({QStringLiteral("list")}).out, QStringLiteral("Mine\nPellow\naaa\nPellow\n"));

    // The user's empty Pellow directory must not hide the real theme: the lines below still carry
    // paths below PELLOW_SHARE.
    const Run pellow = run({QStringLiteral("show"), QStringLiteral("Pellow")});
    QCOMPARE(pellow.exitCode, 0);
    const QStringList lines = pellow.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= 40);
    QStringList sorted = lines;
    sorted.sort();
    // Every line starts with the picture's path, so the output has to be in the order of the
    // paths.
    QCOMPARE(lines, sorted);
    // A line holds the full path, a tab and the picture's texts with blanks between them.
    QVERIFY(lines.contains(s_pellow + QStringLiteral("smile.png\t:-) :) =) :]")));
    QVERIFY(lines.contains(s_pellow + QStringLiteral("heart.png\t<3 (L) (l)")));
}

// Asks the installed plug-ins for the theme file name that each one's metadata gives. This happens
// in the test's own process, so a further format is covered by the round trip and conversion tests
// without a change here.
QStringList tst_GrinmarkCli::installedFormats()
{
    QStringList formats;
    for (const VxPluginMetaData &plugin : VxPluginLoader::findPlugins(QStringLiteral("zorvel/emoticonsthemes")))
        formats << plugin.rawData().value(QStringLiteral("X-ORMEL-EmoticonsFileName")).toString();
    // Keeps the order of the test rows independent of the order in which plug-ins are found.
    formats.sort();
    return formats;
}

QStringList tst_GrinmarkCli::shown(const QString &theme)
{
    const Run result = run({QStringLiteral("show"), theme});
    // The failure is returned as a line of its own, so the comparison in the caller fails and
    // prints the reason.
    if (result.exitCode != 0)
        return {QStringLiteral("show failed: ") + result.err};
    QStringList lines = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Cuts up to the last slash before the tab, so a slash in the texts is kept:
    // "/x/Once/wave.png", a tab and "o/" become "wave.png", the tab and "o/".
    lines.replaceInStrings(QRegularExpression(QStringLiteral("^[^\t]*/")), QString());
    return lines;
}

void tst_GrinmarkCli::roundTrip_data()
{
    QTest::addColumn<QString>("format");
    const QStringList formats = installedFormats();
    for (const QString &format : formats)
        QTest::newRow(qPrintable(format)) << format;
    // Too few plug-ins found would otherwise mean fewer rows, or none, with nothing to show that
    // formats went untested.
    QVERIFY(formats.size() >= 3);
}

// Takes a theme through its whole life in one format: new, add, show, parse, remove, then packed
// and installed again. Each run() is a separate process, so whatever show prints has been saved
// and read back by the format's own code.
void tst_GrinmarkCli::roundTrip()
{
    QFETCH(QString, format);
    QCOMPARE(run({QStringLiteral("new"), QStringLiteral("Round"), QStringLiteral("--format"), format}).exitCode, 0);
    QVERIFY(QFile::exists(userThemes() + QStringLiteral("/Round/") + format));
    // The file of a new theme must already load, without any emoticon in it.
    QCOMPARE(run({QStringLiteral("show"), QStringLiteral("Round")}).out, QString());

    const QString picture = m_home.filePath(QStringLiteral("wave.png"));
    // The width of 12 pixels comes back in the output of parse below.
    QImage(12, 12, QImage::Format_ARGB32).save(picture);
    // One argument with two texts, parted by the blank: ":wave:" and "o/".
    Run result = run({QStringLiteral("add"), QStringLiteral("Round"), picture, QStringLiteral(":wave: o/"), QStringLiteral("--copy")});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
    const QString copy = userThemes() + QStringLiteral("/Round/wave.png");
    // The path is that of the copy in the theme, not of the picture that was given.
    QCOMPARE(run({QStringLiteral("show"), QStringLiteral("Round")}).out, copy + QStringLiteral("\t:wave: o/\n"));
    // The second text has to work on its own, which shows that the two were stored apart.
    QVERIFY(run({QStringLiteral("parse"), QStringLiteral("--theme"), QStringLiteral("Round"), QStringLiteral("hi o/")})
                .out.contains(QStringLiteral("src=\"file://") + copy + QStringLiteral("\" width=\"12\"")));

    // a picture already in the theme needs no copy
    QImage(3, 3, QImage::Format_ARGB32).save(userThemes() + QStringLiteral("/Round/dot.png"));
    QCOMPARE(run({QStringLiteral("add"), QStringLiteral("Round"), userThemes() + QStringLiteral("/Round/dot.png"), QStringLiteral(".")}).exitCode, 0);

    // The emoticon is named by both of its texts, in the form in which show prints them.
    result = run({QStringLiteral("remove"), QStringLiteral("Round"), QStringLiteral(":wave: o/")});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(run({QStringLiteral("show"), QStringLiteral("Round")}).out, userThemes() + QStringLiteral("/Round/dot.png\t.\n"));
    // Only the entry goes; the picture's file stays in the theme.
    QVERIFY(QFile::exists(copy));

    // packed, removed and installed again, the theme reads as before
    const QString dir = userThemes() + QStringLiteral("/Round/");
    // Collects the JSON entries of the archive, one for each file that the theme now has: its
    // theme file, wave.png and dot.png.
    QByteArray entries;
    for (const QString &name : QDir(dir).entryList(QDir::Files)) {
        if (!entries.isEmpty())
            entries += ',';
        // Here name is the path inside the archive, below the theme's directory, and source the
        // file on disk. Neither is escaped for JSON, which the plain names used here do not need.
        entries += R"({"name": "Round/)" + name.toUtf8() + R"(", "source": ")" + QFile::encodeName(dir + name) + R"("})";
    }
    const QString archive = m_home.filePath(QStringLiteral("Round.tar.gz"));
    QCOMPARE(makeArchive(archive, R"({"format": "tar.gz", "entries": [)" + entries + "]}"), QString());
    // With the original gone, what show prints at the end can only come from the archive.
    QVERIFY(QDir(dir).removeRecursively());
    result = run({QStringLiteral("install"), archive});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
    // install prints the name of the theme that it has put in place.
    QCOMPARE(result.out, QStringLiteral("Round\n"));
    QCOMPARE(run({QStringLiteral("show"), QStringLiteral("Round")}).out, userThemes() + QStringLiteral("/Round/dot.png\t.\n"));
}

void tst_GrinmarkCli::installSeveral()
{
    const QString good = m_home.filePath(QStringLiteral("good.zip"));
    const QString bad = m_home.filePath(QStringLiteral("bad.zip"));
    // A theme file without emoticons is enough to be accepted. The link that points out of the
    // theme must be skipped without stopping the rest.
    QCOMPARE(makeArchive(good, R"({"format": "zip", "entries": [
        {"name": "Good/emoticons.xml", "data": "<messaging-emoticon-map/>"},
        {"name": "Good/link", "type": "symlink", "target": "/etc/passwd"}]})"), QString());
    // The only file lies at the top level, with no theme directory around it, and its content is
    // not XML.
    QCOMPARE(makeArchive(bad, R"({"format": "zip", "entries": [{"name": "emoticons.xml", "data": "x"}]})"), QString());

    // each archive on its own: the good one installs, the tool fails for the other
    const Run result = run({QStringLiteral("install"), bad, good});
    // One failure decides the exit code, even though the other archive was installed.
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, QStringLiteral("Good\n"));
    // The messages follow the order of the arguments, the bad archive first. %1 stands twice in
    // the text, and arg() fills both places with the same path.
    QCOMPARE(result.err, QStringLiteral("grinmark: could not install \"%1\": The file \"%1\" is not a valid emoticon "
                                        "theme archive\ngrinmark: Skipping the symbolic link \"Good/link\" in \"%2\"\n")
                             .arg(bad, good));
    QCOMPARE(run({QStringLiteral("list")}).out, QStringLiteral("Good\nMine\nPellow\n"));
}

void tst_GrinmarkCli::failures_data()
{
    // Exit code 2 belongs to a call that is wrong in itself, such as a missing or unknown
    // argument, and 1 to a well-formed call that cannot be carried out.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // a regular expression for the one line on standard error

    const QString picture = QStringLiteral(PELLOW_SHARE "/emoticons/Pellow/smile.png");
    QTest::newRow("no command") << QStringList() << 2 << QStringLiteral("^Usage: grinmark COMMAND");
    QTest::newRow("unknown command") << QStringList{QStringLiteral("frobnicate")} << 2 << QStringLiteral("unknown command \"frobnicate\"");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("parse"), QStringLiteral("--loud"), QStringLiteral("x")} << 2
                                    << QStringLiteral("^grinmark parse: Unknown option 'loud'");
    QTest::newRow("strict and relaxed") << QStringList{QStringLiteral("parse"), QStringLiteral("--strict"), QStringLiteral("--relaxed"), QStringLiteral("x")}
                                        << 2 << QStringLiteral("exclude each other");
    QTest::newRow("bad size") << QStringList{QStringLiteral("parse"), QStringLiteral("--size"), QStringLiteral("big"), QStringLiteral("x")} << 2
                              << QStringLiteral("--size wants");
    QTest::newRow("parse unknown theme") << QStringList{QStringLiteral("parse"), QStringLiteral("--theme"), QStringLiteral("Nope"), QStringLiteral("x")}
                                         << 1 << QStringLiteral("^grinmark: no theme named \"Nope\"$");
    QTest::newRow("list with arguments") << QStringList{QStringLiteral("list"), QStringLiteral("x")} << 2 << QStringLiteral("takes no arguments");
    QTest::newRow("show unknown theme") << QStringList{QStringLiteral("show"), QStringLiteral("Nope")} << 1 << QStringLiteral("no theme named \"Nope\"");
    QTest::newRow("show two themes") << QStringList{QStringLiteral("show"), QStringLiteral("a"), QStringLiteral("b")} << 2 << QStringLiteral("at most one");
    QTest::newRow("current with arguments") << QStringList{QStringLiteral("current"), QStringLiteral("x")} << 2 << QStringLiteral("takes no arguments");
    QTest::newRow("use nothing") << QStringList{QStringLiteral("use")} << 2 << QStringLiteral("wants one theme name");
    QTest::newRow("use unknown theme") << QStringList{QStringLiteral("use"), QStringLiteral("Nope")} << 1 << QStringLiteral("no theme named \"Nope\"");
    // Followed as a path from the user's theme directory, this would reach Mine, which exists. It
    // has to be refused as a name all the same.
    QTest::newRow("use a path") << QStringList{QStringLiteral("use"), QStringLiteral("../emoticons/Mine")} << 1
                                << QStringLiteral("no theme named .*Refusing the theme name");
    QTest::newRow("mode unknown") << QStringList{QStringLiteral("mode"), QStringLiteral("loose")} << 2 << QStringLiteral("strict or relaxed");
    QTest::newRow("new without name") << QStringList{QStringLiteral("new")} << 2 << QStringLiteral("wants one theme name");
    // The message has to name the formats that can be used instead.
    QTest::newRow("new in unknown format") << QStringList{QStringLiteral("new"), QStringLiteral("X"), QStringLiteral("--format"), QStringLiteral("x.fmt")}
                                           << 1 << QStringLiteral("no provider for the format \"x.fmt\" is installed; installed: .*emoticons.xml");
    QTest::newRow("new over a theme") << QStringList{QStringLiteral("new"), QStringLiteral("Mine")} << 1 << QStringLiteral("\"Mine\" exists already");
    QTest::newRow("new with a path") << QStringList{QStringLiteral("new"), QStringLiteral("a/b")} << 1
                                     << QStringLiteral("could not create the theme \"a/b\": Refusing the theme name");
    QTest::newRow("add too little") << QStringList{QStringLiteral("add"), QStringLiteral("Mine")} << 2 << QStringLiteral("wants a theme name");
    // A single blank holds no text once it is split, so this counts as a wrong call rather than a
    // failed one.
    QTest::newRow("add empty text") << QStringList{QStringLiteral("add"), QStringLiteral("Mine"), picture, QStringLiteral(" ")} << 2
                                    << QStringLiteral("the text is empty");
    QTest::newRow("add missing picture") << QStringList{QStringLiteral("add"), QStringLiteral("Mine"), QStringLiteral("/nonexistent.png"), QStringLiteral(":x")}
                                         << 1 << QStringLiteral("no picture \"/nonexistent.png\"");
    QTest::newRow("add to unknown theme") << QStringList{QStringLiteral("add"), QStringLiteral("Nope"), picture, QStringLiteral(":x")} << 1
                                          << QStringLiteral("no theme named \"Nope\"");
    // The picture exists but lies in another theme. The message must end with the way out, to add
    // it with --copy.
    QTest::newRow("add from elsewhere") << QStringList{QStringLiteral("add"), QStringLiteral("Mine"), picture, QStringLiteral(":x")} << 1
                                        << QStringLiteral("is not in the theme's directory .*; add it with --copy$");
    // PICTURE_P0 is a mark that failures() replaces with the path of a real file elsewhere named
    // p0.png. Copying it would overwrite the picture of that name in Mine.
    QTest::newRow("add over a picture") << QStringList{QStringLiteral("add"), QStringLiteral("Mine"), QStringLiteral("PICTURE_P0"), QStringLiteral(":x"), QStringLiteral("--copy")}
                                        << 1 << QStringLiteral("has a picture named \"p0.png\" already");
    QTest::newRow("convert too little") << QStringList{QStringLiteral("convert"), QStringLiteral("Mine")} << 2
                                        << QStringLiteral("wants a theme and a new name");
    QTest::newRow("convert without format") << QStringList{QStringLiteral("convert"), QStringLiteral("Mine"), QStringLiteral("X")} << 2
                                            << QStringLiteral("wants --format, one of: .*emoticons.xml.*icondef.xml");
    QTest::newRow("convert to unknown format") << QStringList{QStringLiteral("convert"), QStringLiteral("Mine"), QStringLiteral("X"),
                                                              QStringLiteral("--format"), QStringLiteral("x.fmt")}
                                               << 1 << QStringLiteral("no provider for the format \"x.fmt\" is installed; installed: .*Emoticons.plist");
    QTest::newRow("convert unknown theme") << QStringList{QStringLiteral("convert"), QStringLiteral("Nope"), QStringLiteral("X"),
                                                          QStringLiteral("--format"), QStringLiteral("icondef.xml")}
                                           << 1 << QStringLiteral("^grinmark: no theme named \"Nope\"$");
    QTest::newRow("convert over a theme") << QStringList{QStringLiteral("convert"), QStringLiteral("Pellow"), QStringLiteral("Mine"),
                                                         QStringLiteral("--format"), QStringLiteral("icondef.xml")}
                                          << 1 << QStringLiteral("^grinmark: the theme \"Mine\" exists already$");
    // Pellow is not among the user's own themes here, so this shows that a name taken in another
    // data directory is refused too.
    QTest::newRow("convert over a system theme") << QStringList{QStringLiteral("convert"), QStringLiteral("Mine"), QStringLiteral("Pellow"),
                                                                QStringLiteral("--format"), QStringLiteral("emoticons.xml")}
                                                 << 1 << QStringLiteral("^grinmark: the theme \"Pellow\" exists already$");
    QTest::newRow("convert to a path") << QStringList{QStringLiteral("convert"), QStringLiteral("Mine"), QStringLiteral("../x"),
                                                      QStringLiteral("--format"), QStringLiteral("icondef.xml")}
                                       << 1 << QStringLiteral("could not create the theme \"../x\": Refusing the theme name");
    QTest::newRow("remove unknown text") << QStringList{QStringLiteral("remove"), QStringLiteral("Mine"), QStringLiteral(":nope")} << 1
                                         << QStringLiteral("the theme \"Mine\" has no emoticon \":nope\"");
    QTest::newRow("install nothing") << QStringList{QStringLiteral("install")} << 2 << QStringLiteral("wants at least one archive");
    QTest::newRow("install a missing archive") << QStringList{QStringLiteral("install"), QStringLiteral("/nonexistent.zip")} << 1
                                               << QStringLiteral("^grinmark: could not install \"/nonexistent.zip\": Could not open "
                                                                 "\"/nonexistent.zip\" for unpacking$");
    // The file can be read but is a PNG picture, so it fails in the same way as an archive that is
    // missing.
    QTest::newRow("install a file that is no archive") << QStringList{QStringLiteral("install"), picture} << 1
                                         << QStringLiteral("^grinmark: could not install .*: Could not open .* for unpacking$");
    QTest::newRow("check nothing") << QStringList{QStringLiteral("check")} << 2 << QStringLiteral("wants one theme name");
    QTest::newRow("check unknown theme") << QStringList{QStringLiteral("check"), QStringLiteral("Nope")} << 1
                                         << QStringLiteral("^grinmark: no theme named \"Nope\"$");
    QTest::newRow("remove from unknown theme") << QStringList{QStringLiteral("remove"), QStringLiteral("Nope"), QStringLiteral(":0")} << 1
                                               << QStringLiteral("no theme named");
}

void tst_GrinmarkCli::failures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // a picture of the same name as one in the theme, but elsewhere
    const QString other = m_home.filePath(QStringLiteral("elsewhere/p0.png"));
    // Lies beside data and config, so the snapshots do not include it.
    QDir().mkpath(QFileInfo(other).absolutePath());
    QImage(2, 2, QImage::Format_ARGB32).save(other);
    // Rows without the mark are left as they are.
    args.replaceInStrings(QStringLiteral("PICTURE_P0"), other);

    const QByteArray before = snapshot();
    const Run result = run(args);
    QCOMPARE(result.exitCode, exitCode);
    // Messages belong on standard error alone, so that a script reading the output never takes one
    // for a result.
    QCOMPARE(result.out, QString());
    // Only failures with code 1 are held to a single line; a wrong call may print its usage as
    // well.
    if (exitCode == 1)
        QCOMPARE(result.err.count(QLatin1Char('\n')), 1);
    // The pattern is searched for, not matched against the whole text. With the multiline option ^
    // and $ apply to each line, so anchored patterns work in output of several lines.
    QVERIFY2(QRegularExpression(message, QRegularExpression::MultilineOption).match(result.err).hasMatch(), qPrintable(result.err));
    // A failed command must leave no trace, not even the directory of a theme that it did not
    // finish.
    QCOMPARE(snapshot(), before);
}

void tst_GrinmarkCli::check_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("pictures"); // NAME:WxH, or NAME:junk for a file that is no picture
    QTest::addColumn<QString>("fault");        // a regular expression for the one line printed; empty: none

    const QStringList two{QStringLiteral("a.png:16x16"), QStringLiteral("b.png:16x16")};
    const auto native = [](const QByteArray &emoticons) -> QByteArray {
        return "<?xml version=\"1.0\"?>\n<messaging-emoticon-map>" + emoticons + "</messaging-emoticon-map>\n";
    };
    // Read from the XML these texts are "<3" and ">:(". Angle brackets alone are no markup, so the
    // check must accept them.
    const QByteArray clean = "<emoticon file=\"a.png\"><string>:a</string><string>&lt;3</string></emoticon>"
                             "<emoticon file=\"b.png\"><string>&gt;:(</string></emoticon>";
    QTest::newRow("clean") << QStringLiteral("emoticons.xml") << native(clean) << two << QString();
    // The limit itself is allowed: 128 pixels pass here, and 129 fail in the next row.
    QTest::newRow("128 pixels a side") << QStringLiteral("emoticons.xml") << native(clean)
                                       << QStringList{QStringLiteral("a.png:128x128"), QStringLiteral("b.png:1x128")} << QString();
    QTest::newRow("too wide") << QStringLiteral("emoticons.xml") << native(clean)
                              << QStringList{QStringLiteral("a.png:129x20"), QStringLiteral("b.png:16x16")}
                              << QStringLiteral("^picture \"a.png\" is 129x20, larger than 128 pixels a side$");
    QTest::newRow("too high") << QStringLiteral("emoticons.xml") << native(clean)
                              << QStringList{QStringLiteral("a.png:16x16"), QStringLiteral("b.png:2x300")}
                              << QStringLiteral("^picture \"b.png\" is 2x300, larger than 128 pixels a side$");
    // The \S at the end requires a reason after the colon.
    QTest::newRow("undecodable") << QStringLiteral("emoticons.xml") << native(clean)
                                 << QStringList{QStringLiteral("a.png:junk"), QStringLiteral("b.png:16x16")}
                                 << QStringLiteral("^picture \"a.png\" cannot be decoded: \\S");
    // the native format skips an emoticon whose picture is missing; the Pidgin one keeps its texts
    QTest::newRow("missing") << QStringLiteral("theme") << QByteArray("Name=T\n\n[default]\na.png :a\ngone.png :g :h\n")
                             << two << QStringLiteral("^a picture is missing, for \":g\" \":h\"$");
    // The theme file lists b.png before a.png, so the row also shows that the winner is the first
    // in the file and not the first by name.
    QTest::newRow("text of two pictures")
        << QStringLiteral("emoticons.xml")
        << native("<emoticon file=\"b.png\"><string>:x</string><string>:b</string></emoticon>"
                  "<emoticon file=\"a.png\"><string>:a</string><string>:x</string></emoticon>")
        << two << QStringLiteral("^text \":x\" is given to \"b.png\" and \"a.png\"; \"b.png\" wins$");
    // The XMPP provider, for one, splits the texts it is given at blanks, so ": a" would turn into
    // ":" and "a".
    QTest::newRow("blank") << QStringLiteral("emoticons.xml")
                           << native("<emoticon file=\"a.png\"><string>:a</string><string>: a</string></emoticon>") << two
                           << QStringLiteral("^text \": a\" of \"a.png\" contains a blank, ");
    // Escaped twice: the XML yields the text "&lt;3", which holds an entity, unlike the "<3" of
    // the clean row.
    QTest::newRow("entity") << QStringLiteral("emoticons.xml")
                            << native("<emoticon file=\"a.png\"><string>&amp;lt;3</string></emoticon>") << two
                            << QStringLiteral("^text \"&lt;3\" of \"a.png\" contains the HTML markup \"&lt;\"$");
    // The XML yields the text "<b>:)". In the pattern only the closing bracket of the smiley needs
    // a backslash.
    QTest::newRow("tag") << QStringLiteral("emoticons.xml")
                         << native("<emoticon file=\"a.png\"><string>&lt;b&gt;:)</string></emoticon>") << two
                         << QStringLiteral("^text \"<b>:\\)\" of \"a.png\" contains the HTML markup \"<b>\"$");
    QTest::newRow("empty text") << QStringLiteral("emoticons.xml")
                                << native("<emoticon file=\"a.png\"><string>:a</string><string></string></emoticon>") << two
                                << QStringLiteral("^picture \"a.png\" has an empty text$");
    // The file breaks off inside a tag, so it is no well-formed XML.
    QTest::newRow("unreadable file") << QStringLiteral("emoticons.xml") << QByteArray("<messaging-emoticon-map><emoticon")
                                     << two << QStringLiteral("^the theme file did not load cleanly: ");
}

// Builds the theme Checked from the row, runs check on it and expects either silence with exit
// code 0 or exactly one fault with exit code 1.
void tst_GrinmarkCli::check()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, pictures);
    QFETCH(QString, fault);
    const QString dir = userThemes() + QStringLiteral("/Checked");
    QVERIFY(QDir().mkpath(dir));
    for (const QString &picture : qAsConst(pictures)) {
        // Takes a row's entry apart at the colon: "a.png:129x20" gives the file a.png and the kind
        // "129x20".
        const QString file = dir + QLatin1Char('/') + picture.section(QLatin1Char(':'), 0, 0);
        const QString kind = picture.section(QLatin1Char(':'), 1);
        if (kind == QLatin1String("junk")) {
            // The signature is that of a PNG file but no image data follows, so the type can be
            // recognised while decoding fails.
            QVERIFY(writeFile(file, "\x89PNG\r\n\x1a\n but nothing more"));
            continue;
        }
        // The kind is split at the "x" into width and height, so "129x20" makes a picture 129 wide
        // and 20 high.
        QImage image(kind.section(QLatin1Char('x'), 0, 0).toInt(), kind.section(QLatin1Char('x'), 1).toInt(),
                     QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        QVERIFY(image.save(file));
    }
    QVERIFY(writeFile(dir + QLatin1Char('/') + fileName, content));

    const Run result = run({QStringLiteral("check"), QStringLiteral("Checked")});
    if (fault.isEmpty()) {
        QCOMPARE(result.out, QString());
        QCOMPARE(result.exitCode, 0);
        return;
    }
    // Faults are the result of check and not errors of the tool, so they are looked for on
    // standard output.
    QCOMPARE(result.exitCode, 1);
    // One line only: a row must not set off a second fault beside the one it is meant to show.
    QCOMPARE(result.out.count(QLatin1Char('\n')), 1);
    QVERIFY2(QRegularExpression(fault).match(result.out.trimmed()).hasMatch(), qPrintable(result.out));
}

void tst_GrinmarkCli::checkKeepsTheFilesOrder()
{
    const QString dir = userThemes() + QStringLiteral("/Ordered");
    QVERIFY(QDir().mkpath(dir));
    for (const char *name : {"a.png", "b.png", "c.png"}) {
        // Only c.png is over the limit, at 200 pixels wide; the other two are 16.
        QImage image(name[0] == 'c' ? 200 : 16, 16, QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        QVERIFY(image.save(dir + QLatin1Char('/') + QLatin1String(name)));
    }
    // a text of three pictures is one line, where its second picture comes
    QVERIFY(writeFile(dir + QStringLiteral("/theme"), "Name=T\n\n[default]\na.png :d\nb.png :d\nc.png :c :d\n"));
    const Run result = run({QStringLiteral("check"), QStringLiteral("Ordered")});
    QCOMPARE(result.exitCode, 1);
    const QStringList lines = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The text shared by three pictures gives one fault and the wide picture another.
    QCOMPARE(lines.size(), 2);
    // The shared text is reported at b.png, where it first occurs again, and so ahead of the size
    // of c.png, although the line names c.png as well.
    QVERIFY2(lines.at(0).startsWith(QLatin1String("text \":d\" is given to \"a.png\", \"b.png\" and \"c.png\"")),
             qPrintable(result.out));
    QVERIFY2(lines.at(1).startsWith(QLatin1String("picture \"c.png\" is 200x16")), qPrintable(result.out));
}

// The theme that the other tests build on must pass the check itself, without a word on either
// stream.
void tst_GrinmarkCli::checkPellow()
{
    const Run result = run({QStringLiteral("check"), QStringLiteral("Pellow")});
    QCOMPARE(result.out, QString());
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
}

void tst_GrinmarkCli::failedSaveKeepsTheTheme()
{
    // At roughly 75 bytes an entry, 120 emoticons make a file of about 9 kB, more than the limit
    // set below.
    makeTheme(QStringLiteral("Big"), 120);
    const QString file = userThemes() + QStringLiteral("/Big/emoticons.xml");
    const QByteArray content = readFile(file);
    // A theme file that fitted into 8192 bytes could be saved despite the limit, and the test
    // would prove nothing.
    QVERIFY(content.size() > 8192);

    const QString picture = m_home.filePath(QStringLiteral("small.png"));
    // Small enough to be copied under the limit, so that add fails at saving the theme and not at
    // the copy.
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));

    // The tool runs with a file size limit, as if the disk filled up during the save;
    // the picture that --copy put in goes again.
    for (const QStringList &args : {QStringList{QStringLiteral("remove"), QStringLiteral("Big"), QStringLiteral(":7")},
                                    QStringList{QStringLiteral("add"), QStringLiteral("Big"), picture,
                                                QStringLiteral(":small:"), QStringLiteral("--copy")}}) {
        Run result;
        {
            // The guard lives only in this block, around the one run, so the comparisons below are
            // made after it has gone.
            const GrinmarkTesting::FileSizeLimit limit(8192);
            QVERIFY(limit.isActive());
            result = run(args);
        }
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.startsWith(QLatin1String("grinmark: could not save the theme \"Big\": ")), qPrintable(result.err));
        QCOMPARE(result.err.count(QLatin1Char('\n')), 1);
        // The old file has to be there byte for byte, neither cut short nor emptied by the save
        // that failed.
        QCOMPARE(readFile(file), content);
        // Matters for add, whose copy had already been made when the save failed; a picture that
        // no entry names must not stay behind.
        QVERIFY(!QFile::exists(userThemes() + QStringLiteral("/Big/small.png")));
    }
}

void tst_GrinmarkCli::settingsThatCannotBeStored()
{
    // the settings file is a directory: nothing can be written there
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("config/vxglobals"))));
    const QByteArray before = snapshot();
    // use and mode both write to that file, so each of them has to notice the failure and say so.
    for (const QStringList &args : {QStringList{QStringLiteral("use"), QStringLiteral("Mine")},
                                    QStringList{QStringLiteral("mode"), QStringLiteral("strict")}}) {
        const Run result = run(args);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.startsWith(QLatin1String("grinmark: could not store the ")), qPrintable(result.err));
        QCOMPARE(result.err.count(QLatin1Char('\n')), 1);
    }
    // The directory is still in place and no other file was written instead.
    QCOMPARE(snapshot(), before);
}

void tst_GrinmarkCli::convert_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    const QStringList formats = installedFormats();
    for (const QString &first : formats) {
        // Pairs each format with every one, itself included: three formats give nine rows, such as
        // a conversion from icondef.xml to icondef.xml.
        for (const QString &second : formats)
            QTest::newRow(qPrintable(first + QStringLiteral(" then ") + second)) << first << second;
    }
}

// Converts Pellow to the first format and the result to the second. The second step reads what the
// first has written, so each format is tested both as a source and as a target.
void tst_GrinmarkCli::convert()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    // Paths are cut to file names, as the three themes lie in different directories and only names
    // and texts can be equal.
    const QStringList pellow = shown(QStringLiteral("Pellow"));
    QVERIFY(pellow.size() >= 40);

    Run result = run({QStringLiteral("convert"), QStringLiteral("Pellow"), QStringLiteral("Once"), QStringLiteral("--format"), first});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
    QVERIFY(QFile::exists(userThemes() + QStringLiteral("/Once/") + first));
    // Equal lists mean that no picture and no text was lost, renamed or put in another order.
    QCOMPARE(shown(QStringLiteral("Once")), pellow);
    // every picture is the theme's own copy
    QVERIFY(run({QStringLiteral("show"), QStringLiteral("Once")}).out.startsWith(userThemes() + QStringLiteral("/Once/")));

    result = run({QStringLiteral("convert"), QStringLiteral("Once"), QStringLiteral("Twice"), QStringLiteral("--format"), second});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(shown(QStringLiteral("Twice")), pellow);
    // One file for each picture and one for the theme itself: nothing is missing and nothing is
    // left over.
    QCOMPARE(QDir(userThemes() + QStringLiteral("/Twice")).entryList(QDir::Files).size(), pellow.size() + 1);
}

// A converted theme has all its pictures in one directory, so pictures from different
// subdirectories can meet under one name.
void tst_GrinmarkCli::convertMergesSubdirectories()
{
    const QString dir = userThemes() + QStringLiteral("/Sub");
    // Two pictures are named a.png, and a-2.png, the first name to try for the second of them, is
    // taken by a third.
    for (const QString &picture : {QStringLiteral("faces/a.png"), QStringLiteral("hands/a.png"), QStringLiteral("a-2.png")}) {
        QDir().mkpath(QFileInfo(dir + QLatin1Char('/') + picture).absolutePath());
        QVERIFY(QImage(4, 4, QImage::Format_ARGB32).save(dir + QLatin1Char('/') + picture));
    }
    QVERIFY(writeFile(dir + QStringLiteral("/emoticons.xml"),
                      "<messaging-emoticon-map><emoticon file=\"faces/a.png\"><string>:f</string><string>(f)</string></emoticon>"
                      "<emoticon file=\"hands/a.png\"><string>:h</string></emoticon>"
                      "<emoticon file=\"a-2.png\"><string>:2</string></emoticon></messaging-emoticon-map>"));

    const Run result = run({QStringLiteral("convert"), QStringLiteral("Sub"), QStringLiteral("Flat"), QStringLiteral("--format"),
                            QStringLiteral("icondef.xml")});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
    // faces/a.png keeps its name and hands/a.png becomes a-3.png. The picture a-2.png comes last
    // in the file, so the names in use have to be known before any new one is given. The lines are
    // in order of path, where "-" sorts before ".".
    QCOMPARE(shown(QStringLiteral("Flat")), QStringList({QStringLiteral("a-2.png\t:2"), QStringLiteral("a-3.png\t:h"),
                                                         QStringLiteral("a.png\t:f (f)")}));
}

void tst_GrinmarkCli::convertKeepsAllOrNothing()
{
    // the writers trim each text, so these blanks cannot survive
    const QString dir = userThemes() + QStringLiteral("/Blanks");
    QDir().mkpath(dir);
    QVERIFY(QImage(4, 4, QImage::Format_ARGB32).save(dir + QStringLiteral("/a.png")));
    QVERIFY(QImage(4, 4, QImage::Format_ARGB32).save(dir + QStringLiteral("/b.png")));
    // a.png could be converted without loss; the blanks around ":b" alone must stop the whole
    // conversion.
    QVERIFY(writeFile(dir + QStringLiteral("/emoticons.xml"),
                      "<messaging-emoticon-map><emoticon file=\"a.png\"><string>:a</string></emoticon>"
                      "<emoticon file=\"b.png\"><string> :b </string></emoticon></messaging-emoticon-map>"));

    const QByteArray before = snapshot();
    for (const QString &format : installedFormats()) {
        const Run result = run({QStringLiteral("convert"), QStringLiteral("Blanks"), QStringLiteral("Lost"), QStringLiteral("--format"), format});
        QCOMPARE(result.exitCode, 1);
        // The message names the format, the texts with their blanks and the picture, so that the
        // user can find the entry.
        QCOMPARE(result.err, QStringLiteral("grinmark: could not convert the theme \"Blanks\": ") + format
                     + QStringLiteral(" does not keep the texts \" :b \" of \"b.png\"\n"));
        // Checked after each format: no theme Lost may remain, or the next round would fail
        // because the name exists.
        QCOMPARE(snapshot(), before);
    }
}

// Supplies main() with a QCoreApplication, so the test needs no display; QImage works without one.
QTEST_GUILESS_MAIN(tst_GrinmarkCli)
#include "tst_grinmarkcli.moc"
