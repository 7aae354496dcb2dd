/*
 * Checks how zip and tar archives are opened, listed and copied out to disk through VxArchive. The
 * tests describe an archive in JSON, have build() write it below one shared temporary directory,
 * open it with VxZip or VxTar, and then compare the entry tree, the error code or the extracted
 * files. Functions ending in _data supply the rows for the test of the same name. The reader under
 * test is created anew for each row, while the files of earlier rows stay on disk until the test
 * object goes.
 */
#include "archivefixture.h"
#include "testhelpers.h"

#include <vxarchivedirectory.h>
#include <vxarchivefile.h>
#include <vxtar.h>
#include <vxzip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using GrinmarkTesting::readFile;
using GrinmarkTesting::writeFile;

// Lets QTest store the enum in a data column and QFETCH take it out again.
Q_DECLARE_METATYPE(VxArchive::Error)

static const QByteArray s_picture = QByteArray("picture ").repeated(2000);

class tst_VxArchive : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void readAndCopy_data();
    void readAndCopy();
    void openFailures_data();
    void openFailures();
    void limits_data();
    void limits();
    void copyReplacesWhatStandsAtTheDestination();
    void archiveChangedBetweenReadings();

private:
    // Returns an empty string on failure, so callers check the path before they use it.
    QString build(const QString &name, const QByteArray &description);
    static std::unique_ptr<VxArchive> reader(const QString &kind, const QString &path, const QString &mimeType = QString());
    // Shared by all tests and not emptied between them, so file names must differ unless a test
    // means to overwrite.
    QTemporaryDir m_dir;
};

// readAndCopy() compares modes with 0644 and 0755, so the umask is fixed here rather than
// inherited from the shell: 0666 & ~022 = 0644 and 0777 & ~022 = 0755.
void tst_VxArchive::initTestCase()
{
    QVERIFY2(m_dir.isValid(), qPrintable(m_dir.errorString()));
    ::umask(022);
}

// QVERIFY returns without a value and so cannot be used in here; a failure becomes a warning and
// an empty path instead. A second call with the same name gives the same path, which
// archiveChangedBetweenReadings() relies on.
QString tst_VxArchive::build(const QString &name, const QByteArray &description)
{
    const QString path = m_dir.filePath(name);
    const QString error = makeArchive(path, description);
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    return error.isEmpty() ? path : QString();
}

// Any kind other than "zip" gives a tar reader. The MIME type matters for tar alone and is dropped
// for zip.
std::unique_ptr<VxArchive> tst_VxArchive::reader(const QString &kind, const QString &path, const QString &mimeType)
{
    if (kind == QLatin1String("zip"))
        return std::make_unique<VxZip>(path);
    return std::make_unique<VxTar>(path, mimeType);
}

void tst_VxArchive::readAndCopy_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("mimeType");

    // An empty MIME type leaves the tar reader with nothing but the file itself to tell the
    // compression from; one row below names the type outright.
    QTest::newRow("zip") << QStringLiteral("zip") << QStringLiteral("zip") << QString();
    QTest::newRow("tar") << QStringLiteral("tar") << QStringLiteral("tar") << QString();
    QTest::newRow("tar.gz") << QStringLiteral("tar.gz") << QStringLiteral("tar") << QString();
    QTest::newRow("tar.gz with its MIME type") << QStringLiteral("tar.gz") << QStringLiteral("tar")
                                               << QStringLiteral("application/x-compressed-tar");
    QTest::newRow("tar.bz2") << QStringLiteral("tar.bz2") << QStringLiteral("tar") << QString();
    QTest::newRow("tar.xz") << QStringLiteral("tar.xz") << QStringLiteral("tar") << QString();
    QTest::newRow("tar.zst") << QStringLiteral("tar.zst") << QStringLiteral("tar") << QString();
}

void tst_VxArchive::readAndCopy()
{
    QFETCH(QString, format);
    QFETCH(QString, kind);
    QFETCH(QString, mimeType);
    // The zstd program is looked up in PATH; without it this one row is skipped and the others
    // still run.
    if (format == QLatin1String("tar.zst") && QStandardPaths::findExecutable(QStringLiteral("zstd")).isEmpty())
        QSKIP("zstd is not installed");

    // a root listed as "./", a name listed twice (the later counts), a set-uid mode,
    // a directory known only from the names below it, and an empty one
    const QString path = build(QStringLiteral("sample.") + format,
                               R"({"format": ")" + format.toUtf8() + R"(", "entries": [
        {"name": "./", "type": "dir"},
        {"name": "./Foo/", "type": "dir"},
        {"name": "Foo/emoticons.xml", "data": "first"},
        {"name": "Foo/tool.sh", "data": "#!/bin/sh", "mode": 2541},
        {"name": "Foo//pics/./a.png", "data": ")" + s_picture + R"("},
        {"name": "Empty/", "type": "dir"},
        {"name": "Foo/emoticons.xml", "data": "second"}]})");
    QVERIFY(!path.isEmpty());

    const std::unique_ptr<VxArchive> archive = reader(kind, path, mimeType);
    // Collects the (done, total) pairs of both opening and copying; the list is cleared in
    // between.
    QVector<QPair<int, int>> progress;
    archive->setProgressFunction([&progress](int done, int total) { progress.append({done, total}); });
    QVERIFY2(archive->open(QIODevice::ReadOnly), qPrintable(archive->errorString()));
    QCOMPARE(archive->error(), VxArchive::NoError);
    // Counts the entries as listed: "./" and both copies of emoticons.xml are in the 7, while
    // pics, known only from a name below it, is not.
    QCOMPARE(archive->entryCount(), 7);
    // The total is 0 during opening, since the number of entries is not known before the end of
    // the archive.
    QCOMPARE(progress.constLast(), qMakePair(7, 0));

    const VxArchiveDirectory *root = archive->directory();
    QVERIFY(root);
    // Names come in order of first appearance, not sorted, and "./" is the root itself rather than
    // a child.
    QCOMPARE(root->entries(), (QStringList{QStringLiteral("Foo"), QStringLiteral("Empty")}));
    const VxArchiveEntry *foo = root->entry(QStringLiteral("Foo"));
    QVERIFY(foo && foo->isDirectory() && !foo->isFile());
    QCOMPARE(foo->archive(), archive.get());
    // The cast is valid because isDirectory() has just been checked.
    const auto *fooDir = static_cast<const VxArchiveDirectory *>(foo);
    QCOMPARE(fooDir->entries(),
             (QStringList{QStringLiteral("emoticons.xml"), QStringLiteral("tool.sh"), QStringLiteral("pics")}));
    const VxArchiveEntry *xml = fooDir->entry(QStringLiteral("emoticons.xml"));
    QVERIFY(xml && xml->isFile());
    // Six bytes is the length of "second"; the replaced "first" would give 5. The later data
    // counts, yet the name keeps its earlier place in the list above.
    QCOMPARE(static_cast<const VxArchiveFile *>(xml)->size(), qint64(6));
    // No entry names pics as a directory, so it must have been made up from the path of a.png.
    const VxArchiveEntry *picture = static_cast<const VxArchiveDirectory *>(fooDir->entry(QStringLiteral("pics")))
                                        ->entry(QStringLiteral("a.png"));
    QVERIFY(picture);
    // Stored as "Foo//pics/./a.png": the empty and "." parts are dropped.
    QCOMPARE(picture->path(), QStringLiteral("Foo/pics/a.png"));
    // A lookup covers direct children only, and pics lies below Foo.
    QVERIFY(!root->entry(QStringLiteral("pics")));

    // Missing parent directories have to be created by the copy. Both tar.gz rows use this same
    // path, so the second one copies over the output of the first.
    const QString out = m_dir.filePath(format + QStringLiteral("/deep/out"));
    progress.clear();
    // Copies what is inside Foo and not Foo itself, so emoticons.xml lands directly in the
    // destination.
    QVERIFY2(fooDir->copyTo(out), qPrintable(archive->errorString()));
    QCOMPARE(readFile(out + QStringLiteral("/emoticons.xml")), QByteArray("second"));
    QCOMPARE(readFile(out + QStringLiteral("/pics/a.png")), s_picture);
    // tool.sh is stored with mode 2541, which is octal 04755 (4*512 + 7*64 + 5*8 + 5). The copy
    // must have plain 0644, with neither the set-uid nor the execute bits.
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(out + QStringLiteral("/tool.sh")).constData(), &status), 0);
    QCOMPARE(status.st_mode & 07777, mode_t(0644));
    QCOMPARE(::stat(QFile::encodeName(out + QStringLiteral("/pics")).constData(), &status), 0);
    QCOMPARE(status.st_mode & 07777, mode_t(0755));
    // QDir sorts by name, hence the order differs from that of the archive. Hidden files are
    // listed too, so a leftover temporary file would show up.
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("emoticons.xml"), QStringLiteral("pics"), QStringLiteral("tool.sh")}));
    // Now that the archive has been read once the total is known, and each step reports it as 7.
    QVERIFY(!progress.isEmpty());
    for (const auto &step : qAsConst(progress))
        QCOMPARE(step.second, 7);

    // the whole tree, and one directory without those below it
    const QString all = m_dir.filePath(format + QStringLiteral("/all"));
    // Copying from the root keeps Foo as a directory, and the empty one is created as well.
    QVERIFY(root->copyTo(all));
    QVERIFY(QFileInfo(all + QStringLiteral("/Empty")).isDir());
    QCOMPARE(readFile(all + QStringLiteral("/Foo/pics/a.png")), s_picture);
    const QString flat = m_dir.filePath(format + QStringLiteral("/flat"));
    // With false as second argument pics is left out altogether, not created empty.
    QVERIFY(fooDir->copyTo(flat, false));
    QCOMPARE(QDir(flat).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("emoticons.xml"), QStringLiteral("tool.sh")}));

    // Closing makes directory() null again; none of the entry pointers taken above is used after
    // this.
    archive->close();
    QVERIFY(!archive->isOpen());
    QVERIFY(!archive->directory());
}

void tst_VxArchive::openFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QByteArray>("description"); // empty: no file at all
    QTest::addColumn<VxArchive::Error>("error");

    const QByteArray text = R"({"format": "raw", "data": "just some text\n"})";
    const QByteArray tarGz = R"({"format": "tar.gz", "entries": [{"name": "Foo/a.png", "data": "a"}]})";
    QTest::newRow("missing file") << QStringLiteral("zip") << QString() << QByteArray() << VxArchive::OpenError;
    QTest::newRow("text as zip") << QStringLiteral("zip") << QString() << text << VxArchive::OpenError;
    QTest::newRow("text as tar") << QStringLiteral("tar") << QString() << text << VxArchive::OpenError;
    QTest::newRow("zip as tar") << QStringLiteral("tar") << QString()
                                << QByteArray(R"({"format": "zip", "entries": [{"name": "a", "data": "a"}]})")
                                << VxArchive::OpenError;
    // A MIME type that is given counts over the content: good gzip data still fails to open when
    // bzip2 is claimed.
    QTest::newRow("gzip tar with a bzip2 MIME type")
        << QStringLiteral("tar") << QStringLiteral("application/x-bzip-compressed-tar") << tarGz << VxArchive::OpenError;
    // Random bytes hardly compress, so a cut at 0.5 falls within the data of Foo/a.png. The start
    // is then readable, and the result is ReadError instead of the OpenError for files that are no
    // archive.
    QTest::newRow("truncated tar.gz")
        << QStringLiteral("tar") << QString()
        << QByteArray(R"({"format": "tar.gz", "truncate": 0.5, "entries": [
               {"name": "Foo/a.png", "random": 200000}, {"name": "Foo/b.png", "data": "b"}]})")
        << VxArchive::ReadError;
}

void tst_VxArchive::openFailures()
{
    QFETCH(QString, kind);
    QFETCH(QString, mimeType);
    QFETCH(QByteArray, description);
    QFETCH(VxArchive::Error, error);

    // The file is named after the row, so no row meets the archive of another.
    const QString path = description.isEmpty() ? m_dir.filePath(QStringLiteral("nothing-here"))
                                               : build(QLatin1String(QTest::currentDataTag()), description);
    QVERIFY(!path.isEmpty());
    const std::unique_ptr<VxArchive> archive = reader(kind, path, mimeType);
    QVERIFY(!archive->open(QIODevice::ReadOnly));
    // A failed open must leave the reader closed and without a directory, with both an error code
    // and a text to show for it.
    QCOMPARE(archive->error(), error);
    QVERIFY(!archive->errorString().isEmpty());
    QVERIFY(!archive->isOpen());
    QVERIFY(!archive->directory());

    // neither a directory nor a mode that writes
    const std::unique_ptr<VxArchive> directory = reader(kind, m_dir.path());
    QVERIFY(!directory->open(QIODevice::ReadOnly));
    // Always a zip reader, whatever the kind of the row.
    const std::unique_ptr<VxArchive> writing = reader(QStringLiteral("zip"), path);
    QVERIFY(!writing->open(QIODevice::WriteOnly));
}

void tst_VxArchive::limits_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<VxArchive::Error>("error");

    // The limit is inclusive: 10000 entries still open, one more does not. The extra one in the
    // next row is a directory, which shows that directories count as well.
    QTest::newRow("10000 entries") << QStringLiteral("tar") << QByteArray(R"({"format": "tar", "entries": [
        {"name": "Foo/%d.png", "data": "x", "count": 10000}]})") << VxArchive::NoError;
    QTest::newRow("10001 entries") << QStringLiteral("tar") << QByteArray(R"({"format": "tar", "entries": [
        {"name": "Foo/%d.png", "data": "x", "count": 10000}, {"name": "Foo/", "type": "dir"}]})")
                                   << VxArchive::TooManyEntries;
    // 268435457 is 256 MiB plus one byte (256 * 1048576 + 1). The real data is a single byte, so
    // the claimed size alone must be enough to refuse the archive on opening.
    QTest::newRow("a header claiming too much") << QStringLiteral("zip") << QByteArray(R"({"format": "zip", "entries": [
        {"name": "Foo/a.png", "data": "x", "claim": 268435457}]})") << VxArchive::TooLarge;
}

void tst_VxArchive::limits()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, description);
    QFETCH(VxArchive::Error, error);
    const QString path = build(QLatin1String(QTest::currentDataTag()), description);
    QVERIFY(!path.isEmpty());
    const std::unique_ptr<VxArchive> archive = reader(kind, path);
    // open() must succeed in just those rows that expect no error.
    QCOMPARE(archive->open(QIODevice::ReadOnly), error == VxArchive::NoError);
    QCOMPARE(archive->error(), error);
}

// Puts links and a FIFO where the archive's names will go, then checks that the copy replaces them
// as directory entries and does not write through them. The files outside the destination show
// whether anything got through.
void tst_VxArchive::copyReplacesWhatStandsAtTheDestination()
{
    const QString outside = m_dir.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside + QStringLiteral("/dir")));
    for (const QString &name : {QStringLiteral("victim.xml"), QStringLiteral("victim.png")})
        QVERIFY(writeFile(outside + QLatin1Char('/') + name, "victim"));
    const QString dest = m_dir.filePath(QStringLiteral("planted"));
    QVERIFY(QDir().mkpath(dest));
    // Returns the encoded path by value; the temporary lives until the end of the call it is
    // passed to, so constData() stays valid there.
    const auto at = [&dest](const char *name) { return QFile::encodeName(dest + QLatin1Char('/') + QLatin1String(name)); };
    QCOMPARE(::symlink(QFile::encodeName(outside + QStringLiteral("/victim.xml")).constData(), at("emoticons.xml").constData()), 0);
    // Both names share one inode, so writing into the existing a.png would change victim.png too.
    // Hard links need a single file system, which the common temporary directory provides.
    QCOMPARE(::link(QFile::encodeName(outside + QStringLiteral("/victim.png")).constData(), at("a.png").constData()), 0);
    QCOMPARE(::symlink(QFile::encodeName(outside + QStringLiteral("/dir")).constData(), at("pics").constData()), 0);
    // Opening a FIFO for writing blocks until someone reads, so a copy that opened the existing
    // name would hang here.
    QCOMPARE(::mkfifo(at("fifo.png").constData(), 0644), 0);

    const QString path = build(QStringLiteral("planted.zip"), R"({"format": "zip", "entries": [
        {"name": "emoticons.xml", "data": "new"}, {"name": "a.png", "data": "new"},
        {"name": "fifo.png", "data": "new"}, {"name": "pics/b.png", "data": "new"}]})");
    QVERIFY(!path.isEmpty());
    VxZip archive(path);
    QVERIFY(archive.open(QIODevice::ReadOnly));
    // Must be set before the copy. It also demands the message: the test fails if the warning does
    // not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Not writing through the link \".*/planted/pics\"$")));
    // The copy counts as successful although pics/b.png is left out because of the link.
    QVERIFY2(archive.directory()->copyTo(dest), qPrintable(archive.errorString()));

    QCOMPARE(readFile(outside + QStringLiteral("/victim.xml")), QByteArray("victim"));
    QCOMPARE(readFile(outside + QStringLiteral("/victim.png")), QByteArray("victim"));
    QCOMPARE(QDir(outside + QStringLiteral("/dir")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    for (const char *name : {"emoticons.xml", "a.png", "fifo.png"}) {
        const QFileInfo info(dest + QLatin1Char('/') + QLatin1String(name));
        // isFile() follows links and would be true for a link to a file, hence the separate
        // isSymLink() check.
        QVERIFY2(info.isFile() && !info.isSymLink(), name);
        QCOMPARE(readFile(info.filePath()), QByteArray("new"));
    }
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(outside + QStringLiteral("/victim.png")).constData(), &status), 0);
    // The count was 2 while a.png in the destination was the second name; 1 means that name now
    // belongs to a new file.
    QCOMPARE(status.st_nlink, nlink_t(1));
    // Unlike the links at file names, the one standing for a directory stays in place.
    QVERIFY(QFileInfo(dest + QStringLiteral("/pics")).isSymLink());
}

// Opening reads the list of entries, and copying comes later. Here the file is swapped in between,
// turning Foo/a.png from a regular file into a symbolic link, and the copy must notice the
// mismatch instead of going by the old list.
void tst_VxArchive::archiveChangedBetweenReadings()
{
    const QByteArray before = R"({"format": "tar", "entries": [{"name": "Foo/a.png", "data": "a"}]})";
    const QByteArray after = R"({"format": "tar", "entries": [{"name": "Foo/a.png", "type": "symlink", "target": "/etc/passwd"}]})";
    const QString path = build(QStringLiteral("changing.tar"), before);
    QVERIFY(!path.isEmpty());
    VxTar archive(path);
    QVERIFY(archive.open(QIODevice::ReadOnly));
    // Writes over the archive while it is open; the equal path confirms that the same name was
    // hit.
    QCOMPARE(build(QStringLiteral("changing.tar"), after), path);

    const QString dest = m_dir.filePath(QStringLiteral("changing"));
    QVERIFY(!archive.directory()->copyTo(dest));
    QCOMPARE(archive.error(), VxArchive::ReadError);
    // Neither the link nor a temporary file may remain. The list is also empty if Foo was never
    // created, so either outcome passes.
    QCOMPARE(QDir(dest + QStringLiteral("/Foo")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

QTEST_GUILESS_MAIN(tst_VxArchive)
#include "tst_vxarchive.moc"
