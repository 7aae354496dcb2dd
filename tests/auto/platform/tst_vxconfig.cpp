/*
 * Checks how VxSharedConfig and VxConfigGroup read layered files and write changes back. Once at
 * the start the XDG directories are pointed into a temporary home, and before each test or data
 * row its three configuration directories are emptied, so nothing carries over. The tests write
 * raw files, change entries through a group, call sync() and compare the bytes on disk or the
 * values read back.
 */
#include "testhelpers.h"

#include <vxconfiggroup.h>
#include <vxsharedconfig.h>

#include <QDateTime>
#include <QDir>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

using GrinmarkTesting::readFile;
using GrinmarkTesting::writeFile;

class tst_VxConfig : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cascade();
    void globalWriteKeepsTheRest();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void writeFlags();
    void untouchedLinesStayByteForByte_data();
    void untouchedLinesStayByteForByte();
    void heldLockFailsTheWrite_data();
    void heldLockFailsTheWrite();
    void typedReads();

private:
    QString user(const QString &name) const { return m_home.filePath(QStringLiteral("config/") + name); }
    // Directory 1 ranks above directory 2, following the order set in initTestCase().
    QString system(int n, const QString &name) const
    {
        return m_home.filePath(QStringLiteral("system%1/").arg(n) + name);
    }
    // Stands in for the home directory during the whole run; init() clears its configuration
    // directories, but the object itself stays.
    QTemporaryDir m_home;
};

// Has to run before the first configuration is opened, or that one would look in the real
// directories of the user.
void tst_VxConfig::initTestCase()
{
    QVERIFY2(m_home.isValid(), qPrintable(m_home.errorString()));
    GrinmarkTesting::XdgDirs dirs;
    // Order matters: in an XDG directory list the earlier entry takes precedence, so system1
    // overrides system2.
    dirs.configDirs = QStringList{QStringLiteral("system1"), QStringLiteral("system2")};
    GrinmarkTesting::setXdgDirs(m_home, dirs);
}

void tst_VxConfig::init()
{
    for (const QString &dir : {QStringLiteral("config"), QStringLiteral("system1"), QStringLiteral("system2")}) {
        // Removes the whole directory and makes it anew, which also clears away lock files. On the
        // first run there may be nothing to remove.
        QDir(m_home.filePath(dir)).removeRecursively();
        QVERIFY(QDir().mkpath(m_home.filePath(dir)));
    }
}

// Each file repeats one key fewer than the one before, and the value names the file it stands in.
// What is read therefore tells which layer won, from system2 as the weakest through system1 and
// the user's vxglobals to apprc.
void tst_VxConfig::cascade()
{
    QVERIFY(writeFile(system(2, QStringLiteral("vxglobals")), "[G]\na=system2\nb=system2\nc=system2\nd=system2\n"));
    QVERIFY(writeFile(system(1, QStringLiteral("vxglobals")), "[G]\nb=system1\nc=system1\nd=system1\n"));
    QVERIFY(writeFile(user(QStringLiteral("vxglobals")), "[G]\nc=user\nd=user\n"));
    QVERIFY(writeFile(user(QStringLiteral("apprc")), "[G]\nd=app\n"));

    const VxConfigGroup full = VxSharedConfig::openConfig(QStringLiteral("apprc"))->group(QStringLiteral("G"));
    QCOMPARE(full.readEntry(QStringLiteral("a"), QString()), QStringLiteral("system2"));
    QCOMPARE(full.readEntry(QStringLiteral("b"), QString()), QStringLiteral("system1"));
    QCOMPARE(full.readEntry(QStringLiteral("c"), QString()), QStringLiteral("user"));
    QCOMPARE(full.readEntry(QStringLiteral("d"), QString()), QStringLiteral("app"));
    // No file has this key, so the default passed in comes back.
    QCOMPARE(full.readEntry(QStringLiteral("e"), QStringLiteral("default")), QStringLiteral("default"));

    // IncludeGlobals keeps the user's vxglobals but drops the system directories: a, found only in
    // system2, is gone, while c still reads "user".
    const VxConfigGroup globalsOnly =
        VxSharedConfig::openConfig(QStringLiteral("apprc"), VxSharedConfig::IncludeGlobals)->group(QStringLiteral("G"));
    QVERIFY(!globalsOnly.hasKey(QStringLiteral("a")));
    QCOMPARE(globalsOnly.readEntry(QStringLiteral("c"), QString()), QStringLiteral("user"));

    // SimpleConfig reads nothing but apprc itself, so d is the only key left.
    const VxConfigGroup simple =
        VxSharedConfig::openConfig(QStringLiteral("apprc"), VxSharedConfig::SimpleConfig)->group(QStringLiteral("G"));
    QCOMPARE(simple.keyList(), QStringList{QStringLiteral("d")});
}

// Changes one key, adds another and adds a group, then compares the whole file, so that a lost
// comment, blank line or space would be noticed.
void tst_VxConfig::globalWriteKeepsTheRest()
{
    // Includes what a plain parse and rewrite would lose: comments inside and outside a group, a
    // key before the first group, and spaces around "=" and at the end of a line.
    const QByteArray before = "# top comment\nloose=1\n\n[First]\nx=1\n# inside\ny=2\n\n[Emoticons]\n"
                              "emoticonsTheme=Old\nother = kept \n\n[Last]\nz=3\n";
    QVERIFY(writeFile(user(QStringLiteral("vxglobals")), before));
    QVERIFY(writeFile(system(1, QStringLiteral("vxglobals")), "[Emoticons]\nsystem=only\n"));

    VxSharedConfig::Ptr config = VxSharedConfig::openConfig();
    VxConfigGroup group = config->group(QStringLiteral("Emoticons"));
    // An existing key is replaced on its own line, without moving.
    group.writeEntry(QStringLiteral("emoticonsTheme"), QStringLiteral("New"),
                     VxConfigGroup::Persistent | VxConfigGroup::Global);
    // A new key goes after the last entry of its group and before the blank line that ends it.
    group.writeEntry(QStringLiteral("parseMode"), 5, VxConfigGroup::Persistent | VxConfigGroup::Global);
    // A new group is added at the end of the file, set off by a blank line.
    config->group(QStringLiteral("Fresh")).writeEntry(QStringLiteral("k"), QStringLiteral("v"),
                                                      VxConfigGroup::Persistent | VxConfigGroup::Global);
    QVERIFY(group.sync());

    QByteArray expected = before;
    expected.replace("emoticonsTheme=Old\nother = kept \n", "emoticonsTheme=New\nother = kept \nparseMode=5\n");
    expected += "\n[Fresh]\nk=v\n";
    QCOMPARE(readFile(user(QStringLiteral("vxglobals"))), expected);
    // system files are read, never written; nothing is left behind
    QCOMPARE(readFile(system(1, QStringLiteral("vxglobals"))), QByteArray("[Emoticons]\nsystem=only\n"));
    // Hidden files are included, so a leftover lock or temporary file would fail the comparison.
    QCOMPARE(QDir(m_home.filePath(QStringLiteral("config"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("vxglobals")});

    const VxConfigGroup reread = VxSharedConfig::openConfig()->group(QStringLiteral("Emoticons"));
    QCOMPARE(reread.readEntry(QStringLiteral("emoticonsTheme"), QString()), QStringLiteral("New"));
    QCOMPARE(reread.readEntry(QStringLiteral("parseMode"), 0), 5);
    // The file still has "other = kept " with its spaces, but reading trims them from both key and
    // value.
    QCOMPARE(reread.readEntry(QStringLiteral("other"), QString()), QStringLiteral("kept"));
    // A key from the system file joins those of the user's file within the same group.
    QCOMPARE(reread.readEntry(QStringLiteral("system"), QString()), QStringLiteral("only"));
}

void tst_VxConfig::valuesRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QStringLiteral("Pellow");
    QTest::newRow("empty") << QString();
    // Plain values are trimmed on reading, so spaces at the ends survive only if they are written
    // in an escaped form.
    QTest::newRow("spaces at both ends") << QStringLiteral("  two  ");
    // A raw line break would end the entry early and turn the rest into a line of its own.
    QTest::newRow("line breaks") << QStringLiteral("a\nb\r\nc\td");
    // Holds a real backslash before "t" and before "n"; these must not come back as a tab and a
    // line break.
    QTest::newRow("backslashes") << QStringLiteral("C:\\themes\\n");
    QTest::newRow("equals and brackets") << QStringLiteral("[x]=y;#z");
    // The second character lies outside the Basic Multilingual Plane: two UTF-16 units in the
    // QString, four bytes in UTF-8.
    QTest::newRow("unicode") << QStringLiteral("Gr\u00fcn \U0001F600");
}

void tst_VxConfig::valuesRoundTrip()
{
    QFETCH(QString, value);
    VxSharedConfig::Ptr config = VxSharedConfig::openConfig(QStringLiteral("roundtriprc"), VxSharedConfig::SimpleConfig);
    VxConfigGroup group = config->group(QStringLiteral("G"));
    group.writeEntry(QStringLiteral("key"), value);
    // A second key behind the first shows whether the value spilled over into the following line.
    group.writeEntry(QStringLiteral("after"), QStringLiteral("next line"));
    QVERIFY(config->sync());
    const VxConfigGroup reread =
        VxSharedConfig::openConfig(QStringLiteral("roundtriprc"), VxSharedConfig::SimpleConfig)->group(QStringLiteral("G"));
    // The default "missing" tells an empty value that was stored from a key that was not; with an
    // empty default the "empty" row would prove nothing.
    QCOMPARE(reread.readEntry(QStringLiteral("key"), QStringLiteral("missing")), value);
    QCOMPARE(reread.readEntry(QStringLiteral("after"), QString()), QStringLiteral("next line"));
}

// The flags decide where an entry ends up: by default in the file that was opened, with Global in
// vxglobals, and with no flags in memory only.
void tst_VxConfig::writeFlags()
{
    VxSharedConfig::Ptr config = VxSharedConfig::openConfig(QStringLiteral("apprc"));
    VxConfigGroup group = config->group(QStringLiteral("G"));
    group.writeEntry(QStringLiteral("local"), QStringLiteral("1"));
    group.writeEntry(QStringLiteral("global"), QStringLiteral("1"), VxConfigGroup::Persistent | VxConfigGroup::Global);
    group.writeEntry(QStringLiteral("memory"), QStringLiteral("1"), VxConfigGroup::WriteConfigFlags());
    // Readable at once, though neither of the files compared below contains it after the sync.
    QCOMPARE(group.readEntry(QStringLiteral("memory"), QString()), QStringLiteral("1"));
    QVERIFY(config->sync());
    QCOMPARE(readFile(user(QStringLiteral("apprc"))), QByteArray("[G]\nlocal=1\n"));
    QCOMPARE(readFile(user(QStringLiteral("vxglobals"))), QByteArray("[G]\nglobal=1\n"));

    // The deletion shows in the group right away; the file follows with the sync.
    group.deleteEntry(QStringLiteral("local"));
    QVERIFY(!group.hasKey(QStringLiteral("local")));
    QVERIFY(group.sync());
    // The header stays even when its last key has gone.
    QCOMPARE(readFile(user(QStringLiteral("apprc"))), QByteArray("[G]\n"));
}

void tst_VxConfig::untouchedLinesStayByteForByte_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // The length is passed because a QByteArray built from a bare literal stops at the NUL. 8 + 6
    // + 8 + 4 = 26 bytes before; the blank line, the group line and the entry add 1 + 12 + 19,
    // giving 58.
    QTest::newRow("NUL inside another group")
        << QByteArray("[Other]\nk=a\0b\n[Later]\nx=1\n", 26)
        << QByteArray("[Other]\nk=a\0b\n[Later]\nx=1\n\n[Emoticons]\nemoticonsTheme=New\n", 58);
    // These bytes would turn into replacement characters if the line were decoded and encoded
    // again, so it has to be carried over raw.
    QTest::newRow("invalid UTF-8") << QByteArray("[Other]\nk=\xff\xfe\xc3\n")
                                   << QByteArray("[Other]\nk=\xff\xfe\xc3\n\n[Emoticons]\nemoticonsTheme=New\n");
    QTest::newRow("CRLF") << QByteArray("[Other]\r\nk=v\r\n[Emoticons]\r\nemoticonsTheme=Old\r\n")
                          << QByteArray("[Other]\r\nk=v\r\n[Emoticons]\r\nemoticonsTheme=New\r\n");
    // Added lines take the line ending already used in the file, including the blank one before
    // the group.
    QTest::newRow("CRLF, new group")
        << QByteArray("[Other]\r\nk=v\r\n")
        << QByteArray("[Other]\r\nk=v\r\n\r\n[Emoticons]\r\nemoticonsTheme=New\r\n");
    QTest::newRow("no final newline") << QByteArray("[Emoticons]\nemoticonsTheme=Old")
                                      << QByteArray("[Emoticons]\nemoticonsTheme=New");
    // an unterminated last line gets the file's ending only when a line comes after it
    QTest::newRow("CRLF, no final newline") << QByteArray("[Emoticons]\r\nemoticonsTheme=Old")
                                            << QByteArray("[Emoticons]\r\nemoticonsTheme=New");
    // The old last line gets its missing CRLF first; otherwise the new key would be glued to
    // "parseMode=2".
    QTest::newRow("CRLF, no final newline, new key")
        << QByteArray("[Emoticons]\r\nparseMode=2") << QByteArray("[Emoticons]\r\nparseMode=2\r\nemoticonsTheme=New\r\n");
    QTest::newRow("CRLF, no final newline, new group")
        << QByteArray("[Other]\r\nk=v") << QByteArray("[Other]\r\nk=v\r\n\r\n[Emoticons]\r\nemoticonsTheme=New\r\n");
    // The new key goes in before [Z], so "last=1" still ends the file and stays without a line
    // break.
    QTest::newRow("CRLF, no final newline, key before another group")
        << QByteArray("[Emoticons]\r\nparseMode=2\r\n[Z]\r\nlast=1")
        << QByteArray("[Emoticons]\r\nparseMode=2\r\nemoticonsTheme=New\r\n[Z]\r\nlast=1");
}

void tst_VxConfig::untouchedLinesStayByteForByte()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QVERIFY(writeFile(user(QStringLiteral("vxglobals")), before));
    VxSharedConfig::Ptr config = VxSharedConfig::openConfig();
    VxConfigGroup group = config->group(QStringLiteral("Emoticons"));
    group.writeEntry(QStringLiteral("emoticonsTheme"), QStringLiteral("New"),
                     VxConfigGroup::Persistent | VxConfigGroup::Global);
    QVERIFY(group.sync());
    QCOMPARE(readFile(user(QStringLiteral("vxglobals"))), after);
}

void tst_VxConfig::heldLockFailsTheWrite_data()
{
    QTest::addColumn<bool>("byHand");
    // held by a live process (this one), so not stale
    QTest::newRow("locked here") << false;
    // written by another program, by pid, name and host, an hour ago: its process lives on
    QTest::newRow("old lock of a live process") << true;
}

// While someone else holds the lock, sync() must fail and leave the file as it was, even if the
// lock looks old.
void tst_VxConfig::heldLockFailsTheWrite()
{
    QFETCH(bool, byHand);
    const QString path = user(QStringLiteral("vxglobals"));
    QVERIFY(writeFile(path, "[Emoticons]\nemoticonsTheme=Old\n"));
    // The lock file lies next to the file, under the same name with ".lock" added.
    const QString lockPath = path + QLatin1String(".lock");
    // Declared outside the branches so that a lock taken below is held to the end of the function,
    // where the destructor releases it.
    QLockFile other(lockPath);
    if (byHand) {
        // The layout QLockFile uses: process id, application name and host name, one per line. All
        // three have to match this running process, or the lock would pass for one left by a dead
        // process.
        QVERIFY(writeFile(lockPath, QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                                        + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n'
                                        + QSysInfo::machineHostName().toUtf8() + '\n'));
        QFile lock(lockPath);
        QVERIFY(lock.open(QIODevice::ReadWrite));
        // An hour is far beyond the 30 seconds after which QLockFile by default considers a lock
        // stale, so age alone must not be taken as proof.
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    } else {
        // A timeout of 0 means a single attempt without waiting.
        QVERIFY(other.tryLock(0));
    }

    VxSharedConfig::Ptr config = VxSharedConfig::openConfig();
    VxConfigGroup group = config->group(QStringLiteral("Emoticons"));
    group.writeEntry(QStringLiteral("emoticonsTheme"), QStringLiteral("New"),
                     VxConfigGroup::Persistent | VxConfigGroup::Global);
    // The warning is required too: the test fails if the write is refused silently.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not lock .* not writing it$")));
    QVERIFY(!group.sync());
    QCOMPARE(readFile(path), QByteArray("[Emoticons]\nemoticonsTheme=Old\n"));
    // No QLockFile object owns this lock, so it is removed by hand. The removal also fails the
    // test if the sync had deleted the lock.
    if (byHand)
        QVERIFY(QFile::remove(lockPath));
}

void tst_VxConfig::typedReads()
{
    QVERIFY(writeFile(user(QStringLiteral("vxglobals")), "[T]\nnumber= 42 \nword=abc\nyes=true\n"));
    const VxConfigGroup group = VxSharedConfig::openConfig(QStringLiteral("vxglobals"))->group(QStringLiteral("T"));
    // The spaces around 42 are trimmed before the conversion.
    QCOMPARE(group.readEntry(QStringLiteral("number"), 7), 42);
    // The key exists but is no number: the result is 0, and the default 7 is kept for keys that
    // are missing, as the next line shows.
    QCOMPARE(group.readEntry(QStringLiteral("word"), 7), 0);
    QCOMPARE(group.readEntry(QStringLiteral("missing"), 7), 7);
    QCOMPARE(group.readEntry(QStringLiteral("yes"), false), true);
    // The type of the default picks the type of the result, so the text "42" comes back as an int.
    QCOMPARE(group.readEntry(QStringLiteral("number"), QVariant(1)), QVariant(42));
    // A group without a configuration behind it can still be read and hands back the default.
    QVERIFY(!VxConfigGroup().isValid());
    QCOMPARE(VxConfigGroup().readEntry(QStringLiteral("x"), 3), 3);
}

QTEST_GUILESS_MAIN(tst_VxConfig)
#include "tst_vxconfig.moc"
