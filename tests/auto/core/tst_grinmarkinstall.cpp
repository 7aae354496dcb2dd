/*
 * Installs generated archives into a temporary home and checks the result against what is really
 * on disk. A row of data gives an archive as a JSON description, the themes it should yield, the
 * files it should leave and the messages it should cause; runRow() builds, installs and compares.
 * install() covers ordinary archives and those without a theme, hostile() those that try to write
 * elsewhere or to use up resources. Snapshots taken before and after show changes outside the
 * themes directory. The remaining tests cover what needs a theme already present, or the progress
 * callback.
 */
#include "archivefixture.h"
#include "testhelpers.h"

#include <grinmark.h>
#include <grinmarkinternal_p.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using GrinmarkTesting::readFile;
using GrinmarkTesting::writeFile;

static const QByteArray s_themeFile = "<messaging-emoticon-map/>";

class tst_GrinmarkInstall : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void install_data();
    void install();
    void hostile_data();
    void hostile();
    void writesIntoExistingTheme();
    void reloadsACachedTheme();
    void progress();

private:
    void addColumns();
    void runRow();
    // The user's themes directory, where installTheme() writes. init() removes it, so that each
    // row starts without it.
    QString themesDir() const { return m_home.filePath(QStringLiteral("data/emoticons")); }
    // Lies in the home, beside the data directory, so that a snapshot of the home covers it.
    QString outside() const { return m_home.filePath(QStringLiteral("outside")); }
    QString archive(const QString &fileName, QByteArray description);
    QStringList snapshot(const QString &root, const QString &skip = QString()) const;
    QTemporaryDir m_home;
};

void tst_GrinmarkInstall::initTestCase()
{
    QVERIFY2(m_home.isValid(), qPrintable(m_home.errorString()));
    GrinmarkTesting::XdgDirs dirs;
    // the system's directories hold the MIME database
    dirs.dataDirs = QStringList{QStringLiteral("system"), QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    GrinmarkTesting::setXdgDirs(m_home, dirs);
    // Providers are looked up below the library paths. Their file names decide which archive
    // entries count as theme files.
    QCoreApplication::addLibraryPath(QStringLiteral(TEST_PLUGIN_ROOT));
    ::umask(022);

    // Gives the "legacy provider" row its format: only through this service is legacy.def known as
    // a theme file.
    QVERIFY(writeFile(m_home.filePath(QStringLiteral("data/vxservices/legacy.desktop")),
                      "[Desktop Entry]\nName=Legacy\nX-VX-ServiceTypes=Grinmark\nX-VX-Library=" TEST_LEGACY_DIR
                      "/facetpack_testlegacy.so\nX-ORMEL-EmoticonsFileName=legacy.def\nX-ORMEL-Priority=5\n"));
    // what a hostile archive aims at
    QVERIFY(writeFile(outside() + QStringLiteral("/victim.xml"), "victim"));
    // The content "victim" is compared again later, so it must differ from whatever the archives
    // carry.
    QVERIFY(writeFile(outside() + QStringLiteral("/victim.png"), "victim"));
    QVERIFY(QDir().mkpath(outside() + QStringLiteral("/dir")));
}

void tst_GrinmarkInstall::init()
{
    // removeRecursively() also succeeds when the directory does not exist. Leaving it absent lets
    // runRow() see whether a failed installation created it.
    QVERIFY(QDir(themesDir()).removeRecursively());
}

// Builds the archive in the test's directory; "@OUTSIDE@" in the description stands for
// the directory that no installation may touch.
QString tst_GrinmarkInstall::archive(const QString &fileName, QByteArray description)
{
    const QString path = m_home.filePath(QStringLiteral("archives/") + fileName);
    // No description means no file: the path is returned all the same, for the row that installs a
    // missing archive.
    if (description.isEmpty())
        return path;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The temporary home has a new name at each run, so the rows cannot write down its path
    // themselves.
    description.replace("@OUTSIDE@", QFile::encodeName(outside()));
    const QString error = makeArchive(path, description);
    if (!error.isEmpty()) {
        qWarning("%s", qPrintable(error));
        // A null path tells the caller that no archive was built. It differs from the row of the
        // missing file, whose path is not empty.
        return QString();
    }
    return path;
}

// Every entry below root, with what it is: "name/" for a directory, a link's target, a
// file's digest, so that a change to any of them shows.
QStringList tst_GrinmarkInstall::snapshot(const QString &root, const QString &skip) const
{
    QStringList entries;
    // Without FollowSymlinks the iterator lists a link but does not enter it, so what lies behind
    // is not mistaken for content. System adds broken links and special files.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(root).relativeFilePath(path);
        // The slash keeps a neighbour such as "emoticons.xml" in the list, although its name
        // starts like the skipped "emoticons".
        if (!skip.isEmpty() && (path == skip || path.startsWith(skip + QLatin1Char('/'))))
            continue;
        struct stat status;
        // lstat() looks at a link itself and not at its target; with stat() a link to a file would
        // pass for that file.
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
            entries << name + QStringLiteral(" (gone)");
        else if (S_ISDIR(status.st_mode))
            entries << name + QLatin1Char('/');
        else if (S_ISLNK(status.st_mode))
            entries << name + QStringLiteral(" -> ") + QFileInfo(path).symLinkTarget();
        else if (S_ISREG(status.st_mode))
            entries << name + QLatin1Char(' ') + QString::number(status.st_mode & 07777, 8) + QLatin1Char(' ')
                    + QString::fromLatin1(QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha1).toHex());
        else
            entries << name + QStringLiteral(" (special)");
    }
    // The iterator promises no order. Sorted lists can be compared with each other and with the
    // expected ones.
    entries.sort();
    return entries;
}

// The columns that runRow() fetches. Both data functions have to call this before their first row,
// and fill the columns in this order.
void tst_GrinmarkInstall::addColumns()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("description"); // empty: no file at all
    QTest::addColumn<QStringList>("result");
    QTest::addColumn<QStringList>("installed"); // what is below the themes directory afterwards
    QTest::addColumn<QStringList>("warnings");  // regular expressions, each matching one warning
    QTest::addColumn<QString>("critical");
}

// Installs the row's archive and checks what it returned, what it wrote, that nothing
// outside the themes directory changed, and that the log told what it refused.
void tst_GrinmarkInstall::runRow()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, description);
    QFETCH(QStringList, result);
    QFETCH(QStringList, installed);
    QFETCH(QStringList, warnings);
    QFETCH(QString, critical);
    // The fixture needs the tool for this format only, so just the rows that name it in their
    // description are skipped.
    if (description.contains("tar.zst") && QStandardPaths::findExecutable(QStringLiteral("zstd")).isEmpty())
        QSKIP("zstd is not installed");

    const QString path = archive(fileName, description);
    QVERIFY(!path.isEmpty());
    // Taken after the archive was built, since the archive itself lies in the home; otherwise it
    // would count as a change.
    const QStringList before = snapshot(m_home.path(), themesDir());
    // Has to be announced before the installation. Qt Test then fails the row if one of these
    // messages does not arrive, so this checks them as well as silencing them.
    for (const QString &warning : qAsConst(warnings))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    if (!critical.isEmpty())
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(critical));

    Grinmark manager;
    QCOMPARE(manager.installTheme(path), result);
    QStringList files;
    // Leaves the name alone: "Foo/emoticons.xml 644 ..." becomes "Foo/emoticons.xml". A name
    // expected in a row must therefore contain no space.
    for (const QString &entry : snapshot(themesDir()))
        files << entry.section(QLatin1Char(' '), 0, 0);
    QCOMPARE(files, installed);
    // No installed file may be executable, whatever mode the archive gave it.
    for (const QString &file : qAsConst(installed)) {
        if (!file.endsWith(QLatin1Char('/')))
            QCOMPARE(QFileInfo(themesDir() + QLatin1Char('/') + file).permissions() & QFile::ExeUser, QFile::Permissions());
    }
    // Stricter than the comparison above, which would pass with an empty directory too.
    if (installed.isEmpty())
        QVERIFY2(!QFileInfo::exists(themesDir()), "a failed installation leaves an empty themes directory");
    // Same files, modes, digests and link targets as before, everywhere in the home but the themes
    // directory.
    QCOMPARE(snapshot(m_home.path(), themesDir()), before);
    // Only after the comparison, for the first snapshot contains the archive.
    QFile::remove(path);
}

void tst_GrinmarkInstall::install_data()
{
    addColumns();
    const QStringList foo{QStringLiteral("Foo")};
    const QStringList fooInstalled{QStringLiteral("Foo/"), QStringLiteral("Foo/emoticons.xml")};
    const QString invalid = QStringLiteral("^The file \".*\" is not a valid emoticon theme archive$");
    const QString unopened = QStringLiteral("^Could not open \".*\" for unpacking$");
    // The same small theme for each format, so that a difference in the result can only come from
    // the format. Its names start with "./", which must not become part of the theme's name.
    const auto theme = [](const char *format) -> QByteArray {
        return R"({"format": ")" + QByteArray(format) + R"(", "entries": [{"name": "./", "type": "dir"},
            {"name": "./Foo/", "type": "dir"}, {"name": "./Foo/emoticons.xml", "data": "x"}]})";
    };

    // Bar holds no theme file, so nothing of it is installed. The mode 493 is 0755 in octal, since
    // JSON has no octal numbers, and it must not survive the installation.
    QTest::newRow("Foo installed and Bar not")
        << QStringLiteral("foobar.zip")
        << QByteArray(R"({"format": "zip", "entries": [{"name": "Foo/emoticons.xml", "data": "x"},
               {"name": "Foo/smile.png", "data": "s", "mode": 493}, {"name": "Bar/bar.png", "data": "b"}]})")
        << foo << (fooInstalled + QStringList{QStringLiteral("Foo/smile.png")}) << QStringList() << QString();
    // The result names Foo before Baz, as the archive does, while the list of files is sorted.
    QTest::newRow("two themes") << QStringLiteral("two.tar.gz")
                                << QByteArray(R"({"format": "tar.gz", "entries": [{"name": "Foo/emoticons.xml", "data": "x"},
                                       {"name": "Baz/emoticons.xml", "data": "x"}, {"name": "Baz/b.png", "data": "b"}]})")
                                << QStringList{QStringLiteral("Foo"), QStringLiteral("Baz")}
                                << QStringList{QStringLiteral("Baz/"), QStringLiteral("Baz/b.png"), QStringLiteral("Baz/emoticons.xml"),
                                               QStringLiteral("Foo/"), QStringLiteral("Foo/emoticons.xml")}
                                << QStringList() << QString();
    // Without a directory around the file there is nothing to name the theme after.
    QTest::newRow("theme file at the top level")
        << QStringLiteral("top.zip")
        << QByteArray(R"({"format": "zip", "entries": [{"name": "emoticons.xml", "data": "x"}, {"name": "a.png", "data": "a"}]})")
        << QStringList() << QStringList() << QStringList() << invalid;
    // Only a file directly inside a top-level directory makes that directory a theme.
    QTest::newRow("theme file one level too deep")
        << QStringLiteral("deep.zip")
        << QByteArray(R"({"format": "zip", "entries": [{"name": "Foo/inner/emoticons.xml", "data": "x"}]})")
        << QStringList() << QStringList() << QStringList() << invalid;
    // The outer directory is not taken off: Foo-1.0 has no theme file of its own, and Foo does not
    // stand at the top.
    QTest::newRow("double-foldered Foo-1.0/Foo")
        << QStringLiteral("Foo-1.0.tar.gz")
        << QByteArray(R"({"format": "tar.gz", "entries": [{"name": "Foo-1.0/README", "data": "r"},
               {"name": "Foo-1.0/Foo/emoticons.xml", "data": "x"}]})")
        << QStringList() << QStringList() << QStringList() << invalid;
    // found by the native provider and by a test plug-in of a made-up format
    QTest::newRow("directory listed for two formats")
        << QStringLiteral("formats.zip")
        << QByteArray(R"({"format": "zip", "entries": [{"name": "Foo/emoticons.xml", "data": "x"},
               {"name": "Foo/broken.def", "data": "x"}]})")
        << QStringList{QStringLiteral("Foo"), QStringLiteral("Foo")}
        << (QStringList{QStringLiteral("Foo/"), QStringLiteral("Foo/broken.def"), QStringLiteral("Foo/emoticons.xml")})
        << QStringList() << QString();
    // A theme file known only through a service file counts like one known through a plug-in.
    QTest::newRow("legacy provider")
        << QStringLiteral("legacy.tar")
        << QByteArray(R"({"format": "tar", "entries": [{"name": "Foo/legacy.def", "data": "x"}]})") << foo
        << QStringList{QStringLiteral("Foo/"), QStringLiteral("Foo/legacy.def")} << QStringList() << QString();
    // The suffix is not that of a zip, yet the content has to be read as one.
    QTest::newRow(".jisp read as zip") << QStringLiteral("pack.jisp") << theme("zip") << foo << fooInstalled
                                       << QStringList() << QString();
    QTest::newRow("gzip tar") << QStringLiteral("theme.tar.gz") << theme("tar.gz") << foo << fooInstalled
                              << QStringList() << QString();
    // With no suffix to go by, the format must be recognized from the content.
    QTest::newRow("gzip tar without a suffix") << QStringLiteral("theme") << theme("tar.gz") << foo << fooInstalled
                                               << QStringList() << QString();
    QTest::newRow("bzip2 tar") << QStringLiteral("theme.tar.bz2") << theme("tar.bz2") << foo << fooInstalled
                               << QStringList() << QString();
    QTest::newRow("xz tar") << QStringLiteral("theme.tar.xz") << theme("tar.xz") << foo << fooInstalled
                            << QStringList() << QString();
    QTest::newRow("zstd tar") << QStringLiteral("theme.tar.zst") << theme("tar.zst") << foo << fooInstalled
                              << QStringList() << QString();
    // The second folder has no theme file under its exact name: "._emoticons.xml" is another name
    // and lies one level deeper.
    QTest::newRow("__MACOSX folder")
        << QStringLiteral("mac.zip")
        << QByteArray(R"({"format": "zip", "entries": [{"name": "Foo/emoticons.xml", "data": "x"},
               {"name": "__MACOSX/._Foo", "data": "m"}, {"name": "__MACOSX/Foo/._emoticons.xml", "data": "m"}]})")
        << foo << fooInstalled << QStringList() << QString();
    QTest::newRow("text file") << QStringLiteral("notes.txt")
                               << QByteArray(R"({"format": "raw", "data": "Foo/emoticons.xml\n"})") << QStringList()
                               << QStringList() << QStringList() << unopened;
    // The suffix and the first two letters suggest a zip, but no archive can be opened, so the
    // message is that of a failed opening and not of a missing theme.
    QTest::newRow("text file named zip") << QStringLiteral("notes.zip")
                                         << QByteArray(R"({"format": "raw", "data": "PK but no zip\n"})")
                                         << QStringList() << QStringList() << QStringList() << unopened;
    // The empty description makes archive() return a path without creating the file.
    QTest::newRow("missing file") << QStringLiteral("missing.zip") << QByteArray() << QStringList() << QStringList()
                                  << QStringList() << unopened;
}

void tst_GrinmarkInstall::install()
{
    runRow();
}

void tst_GrinmarkInstall::hostile_data()
{
    addColumns();
    const QStringList foo{QStringLiteral("Foo")};
    const QStringList fooInstalled{QStringLiteral("Foo/"), QStringLiteral("Foo/emoticons.xml")};
    const QString invalid = QStringLiteral("^The file \".*\" is not a valid emoticon theme archive$");
    // The name is escaped because its dots would match any character; a pattern for "../" would
    // then accept other names too.
    const auto unsafe = [](const char *name) {
        return QStringLiteral("^Skipping the unsafe name \"%1\" in \".*\"$").arg(QRegularExpression::escape(QLatin1String(name)));
    };
    // Here the name goes into the pattern as it is, so it must contain nothing but letters,
    // slashes and dots.
    const auto skipped = [](const char *what, const char *name) {
        return QStringLiteral("^Skipping the %1 \"%2\" in \".*\"$").arg(QLatin1String(what), QLatin1String(name));
    };

    // Three ways up: at the start, in the middle, and after a further directory, where
    // "Foo/a/../../../" goes up three levels from a depth of two. Only these entries are skipped;
    // the theme is still installed.
    QTest::newRow("../ names")
        << QStringLiteral("dots.zip")
        << QByteArray(R"({"format": "zip", "entries": [{"name": "Foo/emoticons.xml", "data": "x"},
               {"name": "../evil.png", "data": "e"}, {"name": "Foo/../../evil.png", "data": "e"},
               {"name": "Foo/a/../../../outside/evil.png", "data": "e"}]})")
        << foo << fooInstalled
        << QStringList{unsafe("../evil.png"), unsafe("Foo/../../evil.png"), unsafe("Foo/a/../../../outside/evil.png")}
        << QString();
    // The first pattern is written out because the path of the home is known only at run time.
    // "/Foo/evil.png" must not be turned into the harmless "Foo/evil.png" by dropping its slash.
    QTest::newRow("absolute names")
        << QStringLiteral("absolute.tar")
        << QByteArray(R"({"format": "tar", "entries": [{"name": "Foo/emoticons.xml", "data": "x"},
               {"name": "@OUTSIDE@/evil.png", "data": "e"}, {"name": "/Foo/evil.png", "data": "e"}]})")
        << foo << fooInstalled
        << QStringList{QStringLiteral("^Skipping the unsafe name \"/.*/outside/evil.png\""), unsafe("/Foo/evil.png")}
        << QString();
    // The link is skipped, so "Foo/link" becomes a real directory for the entry that follows and
    // the file ends up inside the theme. Followed, the link would have put it into the outside
    // directory.
    QTest::newRow("a symlink, then a file through it")
        << QStringLiteral("through.tar")
        << QByteArray(R"({"format": "tar", "entries": [{"name": "Foo/emoticons.xml", "data": "x"},
               {"name": "Foo/link", "type": "symlink", "target": "@OUTSIDE@/dir"},
               {"name": "Foo/link/evil.png", "data": "e"}]})")
        << foo << (fooInstalled + QStringList{QStringLiteral("Foo/link/"), QStringLiteral("Foo/link/evil.png")})
        << QStringList{skipped("symbolic link", "Foo/link")} << QString();
    // A skipped entry does not count as a theme file. Foo therefore is no theme, and its picture
    // is not installed either.
    QTest::newRow("symlinked theme file pointing outside")
        << QStringLiteral("symlinked.zip")
        << QByteArray(R"({"format": "zip", "entries": [
               {"name": "Foo/emoticons.xml", "type": "symlink", "target": "@OUTSIDE@/victim.xml"},
               {"name": "Foo/a.png", "data": "a"}]})")
        << QStringList() << QStringList() << QStringList{skipped("symbolic link", "Foo/emoticons.xml")} << invalid;
    // Hard links are skipped whatever they point to, even to a file of the same theme.
    QTest::newRow("hard links without data")
        << QStringLiteral("hardlinks.tar")
        << QByteArray(R"({"format": "tar", "entries": [{"name": "Foo/emoticons.xml", "data": "x"},
               {"name": "Foo/victim.png", "type": "hardlink", "target": "@OUTSIDE@/victim.png"},
               {"name": "Foo/copy.xml", "type": "hardlink", "target": "Foo/emoticons.xml"}]})")
        << foo << fooInstalled
        << QStringList{skipped("hard link", "Foo/victim.png"), skipped("hard link", "Foo/copy.xml")} << QString();
    // An entry may be a hard link and carry data at once. Creating the link and then writing the
    // data would overwrite the file outside.
    QTest::newRow("hard link with data")
        << QStringLiteral("hardlinkdata.tar.gz")
        << QByteArray(R"({"format": "tar.gz", "entries": [{"name": "Foo/emoticons.xml", "data": "x"},
               {"name": "Foo/victim.png", "type": "hardlink", "target": "@OUTSIDE@/victim.png", "data": "EVIL"}]})")
        << foo << fooInstalled << QStringList{skipped("hard link", "Foo/victim.png")} << QString();
    // Opening a FIFO to read it can wait forever, so it must be turned away by its type and not by
    // trying.
    QTest::newRow("FIFO theme file")
        << QStringLiteral("fifo.tar")
        << QByteArray(R"({"format": "tar", "entries": [{"name": "Foo/emoticons.xml", "type": "fifo"}]})")
        << QStringList() << QStringList() << QStringList{skipped("special file", "Foo/emoticons.xml")} << invalid;
    // A special file beside a proper theme file costs only itself; the theme is installed.
    QTest::newRow("device node")
        << QStringLiteral("device.tar")
        << QByteArray(R"({"format": "tar", "entries": [{"name": "Foo/emoticons.xml", "data": "x"},
               {"name": "Foo/null.png", "type": "chardev"}]})")
        << foo << fooInstalled << QStringList{skipped("special file", "Foo/null.png")} << QString();
    // The count makes 20001 entries of two descriptions, above the limit of 10000. Nothing is
    // kept, although the theme file comes first.
    QTest::newRow("20000 entries")
        << QStringLiteral("many.tar")
        << QByteArray(R"({"format": "tar", "entries": [{"name": "Foo/emoticons.xml", "data": "x"},
               {"name": "Foo/%d.png", "data": "p", "count": 20000}]})")
        << QStringList() << QStringList() << QStringList()
        << QStringLiteral("^The archive \".*\" has more than 10000 entries$");
    // the headers claim a kilobyte: only counting what is unpacked stops it
    QTest::newRow("1 GB of zeros deflated into a small zip")
        << QStringLiteral("bomb.zip")
        << QByteArray(R"({"format": "zip", "entries": [{"name": "Foo/emoticons.xml", "data": "x"},
               {"name": "Foo/zeros.png", "zeros": 1073741824, "claim": 1024}]})")
        << QStringList() << QStringList() << QStringList()
        << QStringLiteral("^The archive \".*\" unpacks to more than 256 MiB$");
    // The name in the plain header is harmless, but the PAX record replaces it. The check has to
    // look at the name that results.
    QTest::newRow("PAX path header carrying ../")
        << QStringLiteral("pax.tar")
        << QByteArray(R"({"format": "tar", "entries": [{"name": "Foo/emoticons.xml", "data": "x"},
               {"name": "Foo/harmless.png", "pax": {"path": "Foo/../../evil.png"}, "data": "e"}]})")
        << foo << fooInstalled << QStringList{unsafe("Foo/../../evil.png")} << QString();
    // Random bytes hardly shrink, so big.png makes up nearly the whole archive. The theme file
    // stands before it, and still nothing may be installed.
    QTest::newRow("truncated tar.gz")
        << QStringLiteral("truncated.tar.gz")
        << QByteArray(R"({"format": "tar.gz", "truncate": 0.5, "entries": [{"name": "Foo/emoticons.xml", "data": "x"},
               {"name": "Foo/big.png", "random": 300000}, {"name": "Foo/after.png", "data": "a"}]})")
        << QStringList() << QStringList() << QStringList() << QStringLiteral("^Could not open \".*\" for unpacking$");
    // The ".*" leaves open how the log shows the control character. In the second name it is part
    // of the directory, so that directory gives no theme at all.
    QTest::newRow("name with control characters")
        << QStringLiteral("control.tar")
        << QByteArray(R"({"format": "tar", "entries": [{"name": "Foo/emoticons.xml", "data": "x"},
               {"name": "Foo/clear\u001b[2Jscreen.png", "data": "e"}, {"name": "Bell\u0007/emoticons.xml", "data": "x"}]})")
        << foo << fooInstalled
        << QStringList{QStringLiteral("^Skipping the unsafe name \"Foo/clear.*screen.png\""),
                       QStringLiteral("^Skipping the unsafe name \"Bell.*/emoticons.xml\"")}
        << QString();
    // The name holds one backslash. The log shows it doubled, the pattern needs four for these
    // two, and the C++ string eight.
    QTest::newRow("theme name the manager refuses")
        << QStringLiteral("backslash.tar")
        << QByteArray(R"({"format": "tar", "entries": [{"name": "..\\Foo/emoticons.xml", "data": "x"}]})")
        << QStringList() << QStringList() << QStringList{QStringLiteral("^Refusing the theme name \"..\\\\\\\\Foo\"$")}
        << invalid;
}

void tst_GrinmarkInstall::hostile()
{
    // A failed check returns from runRow() only, so nothing that relies on its success may follow
    // the call.
    runRow();
}

void tst_GrinmarkInstall::writesIntoExistingTheme()
{
    const QString foo = themesDir() + QStringLiteral("/Foo");
    // Three files of an older theme: one that the archive replaces and two that it does not
    // mention.
    QVERIFY(writeFile(foo + QStringLiteral("/emoticons.xml"), "old"));
    QVERIFY(writeFile(foo + QStringLiteral("/old.png"), "old"));
    QVERIFY(writeFile(foo + QStringLiteral("/pics/keep.png"), "old"));
    // left there by someone else: a link out of the theme, and a file with a second link outside
    const auto at = [&foo](const char *name) { return QFile::encodeName(foo + QLatin1Char('/') + QLatin1String(name)); };
    // Written through this link, the new picture would end up in the file outside.
    QCOMPARE(::symlink(QFile::encodeName(outside() + QStringLiteral("/victim.png")).constData(), at("linked.png").constData()), 0);
    // Both names share one file, so writing into it in place would change the one outside. The
    // entry has to be replaced by a new file.
    QCOMPARE(::link(QFile::encodeName(outside() + QStringLiteral("/victim.xml")).constData(), at("hard.png").constData()), 0);
    // A link in the place of a directory cannot be replaced in the same way. The archive's entry
    // below it is refused.
    QCOMPARE(::symlink(QFile::encodeName(outside() + QStringLiteral("/dir")).constData(), at("dirlink").constData()), 0);

    // Each name but new.png and more.png meets something that is already there; more.png goes into
    // a directory that exists.
    const QString path = archive(QStringLiteral("update.zip"), R"({"format": "zip", "entries": [
        {"name": "Foo/emoticons.xml", "data": "new"}, {"name": "Foo/new.png", "data": "new"},
        {"name": "Foo/pics/more.png", "data": "new"}, {"name": "Foo/linked.png", "data": "new"},
        {"name": "Foo/hard.png", "data": "new"}, {"name": "Foo/dirlink/evil.png", "data": "new"}]})");
    QVERIFY(!path.isEmpty());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Not writing through the link \".*/Foo/dirlink\"$")));
    Grinmark manager;
    // Foo is reported as installed although one of its entries was refused.
    QCOMPARE(manager.installTheme(path), QStringList{QStringLiteral("Foo")});

    for (const char *name : {"emoticons.xml", "new.png", "pics/more.png", "linked.png", "hard.png"}) {
        // readFile() follows links, so the content alone would not show whether linked.png was
        // replaced or written through.
        QVERIFY2(!QFileInfo(foo + QLatin1Char('/') + QLatin1String(name)).isSymLink(), name);
        QCOMPARE(readFile(foo + QLatin1Char('/') + QLatin1String(name)), QByteArray("new"));
    }
    // An installation adds and replaces but does not empty the theme first.
    QCOMPARE(readFile(foo + QStringLiteral("/old.png")), QByteArray("old"));
    QCOMPARE(readFile(foo + QStringLiteral("/pics/keep.png")), QByteArray("old"));
    // Both targets outside still have their old content, for the symbolic link and for the hard
    // link.
    QCOMPARE(readFile(outside() + QStringLiteral("/victim.png")), QByteArray("victim"));
    QCOMPARE(readFile(outside() + QStringLiteral("/victim.xml")), QByteArray("victim"));
    QCOMPARE(snapshot(outside() + QStringLiteral("/dir")), QStringList());
    // Hidden entries are listed as well, so that a temporary directory left behind beside Foo
    // would be seen.
    QCOMPARE(QDir(themesDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Foo")});

    // the theme's own directory a link: nothing goes through it
    QVERIFY(QDir(foo).removeRecursively());
    // The same archive is installed again, now with the theme's directory itself leading outside.
    QCOMPARE(::symlink(QFile::encodeName(outside() + QStringLiteral("/dir")).constData(), QFile::encodeName(foo).constData()), 0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Not writing through the link or file \".*/Foo\"$")));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Could not install the theme \"Foo\" into \".*\"$")));
    // With its directory refused, the theme counts as failed and is not in the result.
    QCOMPARE(manager.installTheme(path), QStringList());
    QCOMPARE(snapshot(outside() + QStringLiteral("/dir")), QStringList());
}

void tst_GrinmarkInstall::reloadsACachedTheme()
{
    const QByteArray oldTheme = "<messaging-emoticon-map><emoticon file=\"a.png\"><string>:old</string></emoticon>"
                                "</messaging-emoticon-map>";
    QVERIFY(writeFile(themesDir() + QStringLiteral("/Foo/emoticons.xml"), oldTheme));
    // The archive below does not contain this picture, so it has to outlast the installation for
    // the second check of the map.
    QVERIFY(QImage(4, 4, QImage::Format_ARGB32).save(themesDir() + QStringLiteral("/Foo/a.png")));
    Grinmark manager;
    // This request must come before the installation: it caches the theme and starts the watch on
    // its file.
    QCOMPARE(manager.theme(QStringLiteral("Foo")).emoticonsMap().value(themesDir() + QStringLiteral("/Foo/a.png")),
             QStringList{QStringLiteral(":old")});

    // The same picture with another text, so the two contents differ under the same key of the
    // map.
    const QString path = archive(QStringLiteral("reload.zip"), R"({"format": "zip", "entries": [{"name": "Foo/emoticons.xml",
        "data": "<messaging-emoticon-map><emoticon file=\"a.png\"><string>:new</string></emoticon></messaging-emoticon-map>"}]})");
    QVERIFY(!path.isEmpty());
    QCOMPARE(manager.installTheme(path), QStringList{QStringLiteral("Foo")});
    // the file was replaced, not written: the watch on the old one must still tell
    QTRY_COMPARE(manager.theme(QStringLiteral("Foo")).emoticonsMap().value(themesDir() + QStringLiteral("/Foo/a.png")),
                 QStringList{QStringLiteral(":new")});
}

void tst_GrinmarkInstall::progress()
{
    // Two themes, so that the numbers have to run on from one to the next: 1 + 50 + 1 + 50 makes
    // 102 entries.
    const QString path = archive(QStringLiteral("progress.tar"), R"({"format": "tar", "entries": [
        {"name": "Foo/emoticons.xml", "data": "x"}, {"name": "Foo/%d.png", "data": "p", "count": 50},
        {"name": "Baz/emoticons.xml", "data": "x"}, {"name": "Baz/%d.png", "data": "p", "count": 50}]})");
    QVERIFY(!path.isEmpty());
    QVector<QPair<int, int>> steps;
    Grinmark manager;
    // The internal function takes the callback that the manager's own installTheme() is not given
    // here.
    const QStringList names = GrinmarkInternal::installTheme(manager, path, [&steps](int done, int total) {
        steps.append({done, total});
    });
    QCOMPARE(names, (QStringList{QStringLiteral("Foo"), QStringLiteral("Baz")}));

    // reading through, with no total yet, then unpacking against the total
    const int entries = 102;
    // A total of 0 marks the first phase; the first step with another total begins the second.
    const auto unpacking = std::find_if(steps.cbegin(), steps.cend(), [](const QPair<int, int> &step) { return step.second != 0; });
    // The distance from the start is the number of steps in the first phase, one for each of the
    // 102 entries.
    QCOMPARE(int(unpacking - steps.cbegin()), entries);
    // The first phase counts 1, 2, 3 up to 102 without a gap.
    for (int i = 0; i < entries; ++i)
        QCOMPARE(steps.at(i).first, i + 1);
    // The second phase may leave numbers out but must always grow, and its total stays at 102.
    for (auto step = unpacking; step != steps.cend(); ++step) {
        QCOMPARE(step->second, entries);
        // The first step of this phase is left out, since the one before it is the 102 of the
        // first phase and the count starts anew.
        if (step != unpacking)
            QVERIFY(step->first > (step - 1)->first);
    }
    // The last step reaches the total, so a progress bar would end full.
    QCOMPARE(steps.constLast().first, entries);
}

QTEST_GUILESS_MAIN(tst_GrinmarkInstall)
#include "tst_grinmarkinstall.moc"
