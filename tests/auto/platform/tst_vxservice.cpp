/*
 * Checks service lookup against .desktop files written into a temporary tree that stands in for
 * the XDG data directories. initTestCase() lays down the fixture files once, and the later tests
 * query them through the shared VxServiceTypeTrader by service type and optional constraint.
 * Because the tree is shared, readsFilesOnEveryQuery() uses a service type of its own and deletes
 * its file again, so the other expected lists hold in any order. fromPluginMetaData() leaves the
 * tree aside and builds a service from a plug-in's metadata instead.
 */
#include "vxservice.h"
#include "vxservicetypetrader.h"

#include "vxpluginmetadata.h"

#include "testhelpers.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using GrinmarkTesting::writeFile;

class tst_VxService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void query_data();
    void query();
    void entries();
    void unsupportedConstraint_data();
    void unsupportedConstraint();
    void readsFilesOnEveryQuery();
    void fromPluginMetaData();

private:
    QString userDir() const { return m_root.filePath(QStringLiteral("data/vxservices")); }
    QString systemDir() const { return m_root.filePath(QStringLiteral("system/vxservices")); }
    static VxService::Ptr serviceNamed(const QList<VxService::Ptr> &services, const QString &name);

    QTemporaryDir m_root;
};

// Returns the first match, or a null pointer when no service has the name, so callers check the
// result before dereferencing it.
VxService::Ptr tst_VxService::serviceNamed(const QList<VxService::Ptr> &services, const QString &name)
{
    for (const VxService::Ptr &service : services) {
        if (service->name() == name)
            return service;
    }
    return VxService::Ptr();
}

void tst_VxService::initTestCase()
{
    QVERIFY2(m_root.isValid(), qPrintable(m_root.errorString()));
    GrinmarkTesting::XdgDirs dirs;
    // The directories have to be set before the first query. Nothing is written to "empty", so
    // finding the files in "system" takes a lookup that goes on past a directory without services.
    dirs.dataDirs = QStringList{QStringLiteral("empty"), QStringLiteral("system")};
    GrinmarkTesting::setXdgDirs(m_root, dirs);

    // One file covers several parsing rules: a comment before the first group, blanks around list
    // items and around an equals sign, a value that itself contains an equals sign, and a later
    // group that repeats keys. The values from [Desktop Entry] are the ones that count, so the
    // name stays Greeter.
    QVERIFY(writeFile(userDir() + QLatin1String("/greeter.desktop"),
                      "# The user's own service\n"
                      "[Desktop Entry]\n"
                      "Name=Greeter\n"
                      "X-VX-ServiceTypes= Grinmark/Test , Grinmark/Other\n"
                      "X-VX-Library=vxtest_factory\n"
                      "X-Priority=10\n"
                      "Comment = says a=b\n"
                      "\n"
                      "[Desktop Action extra]\n"
                      "Name=Not the name\n"
                      "X-VX-ServiceTypes=Grinmark/Action\n"));
    // The same file name in both trees makes the user's copy win. The two differ in name and
    // library so that a test can tell which one was read.
    QVERIFY(writeFile(userDir() + QLatin1String("/shadow.desktop"),
                      "[Desktop Entry]\nName=User shadow\nX-VX-ServiceTypes=Grinmark/Test\n"));
    QVERIFY(writeFile(systemDir() + QLatin1String("/shadow.desktop"),
                      "[Desktop Entry]\nName=System shadow\nX-VX-ServiceTypes=Grinmark/Test\n"
                      "X-VX-Library=systemlib\n"));
    // An empty library value counts as no library: the service still matches by type, but (exist
    // Library) leaves it out.
    QVERIFY(writeFile(systemDir() + QLatin1String("/nolib.desktop"),
                      "[Desktop Entry]\nName=No library\nX-VX-ServiceTypes=Grinmark/Test\n"
                      "# X-VX-Library=commented\nX-VX-Library=\n"));
    // The type in [Other Group] must not make this file match Grinmark/Test.
    QVERIFY(writeFile(systemDir() + QLatin1String("/other.desktop"),
                      "[Other Group]\nX-VX-ServiceTypes=Grinmark/Test\n"
                      "[Desktop Entry]\nName=Other type\nX-VX-ServiceTypes=Grinmark/Else\n"
                      "X-VX-Library=elselib\n"));
    // Has a matching type but not the .desktop suffix, so it must not show up in a result.
    QVERIFY(writeFile(systemDir() + QLatin1String("/notes.txt"),
                      "[Desktop Entry]\nName=Not a desktop file\nX-VX-ServiceTypes=Grinmark/Test\n"));
}

// The expected names have to be listed in sorted order, because query() sorts what it gets before
// comparing.
void tst_VxService::query_data()
{
    QTest::addColumn<QString>("serviceType");
    QTest::addColumn<QString>("constraint");
    QTest::addColumn<QStringList>("expected");

    const QString test = QStringLiteral("Grinmark/Test");
    QTest::newRow("by type, user file hides system file")
        << test << QString()
        << QStringList{QStringLiteral("Greeter"), QStringLiteral("No library"), QStringLiteral("User shadow")};
    QTest::newRow("trimmed second item of the list")
        << QStringLiteral("Grinmark/Other") << QString() << QStringList{QStringLiteral("Greeter")};
    QTest::newRow("other groups ignored")
        << QStringLiteral("Grinmark/Else") << QString() << QStringList{QStringLiteral("Other type")};
    QTest::newRow("action group type") << QStringLiteral("Grinmark/Action") << QString() << QStringList();
    QTest::newRow("unknown type") << QStringLiteral("Grinmark/None") << QString() << QStringList();
    // The system shadow.desktop has a library but is hidden by the user's copy.
    QTest::newRow("exist Library")
        << test << QStringLiteral("(exist Library)") << QStringList{QStringLiteral("Greeter")};
    QTest::newRow("exist property without parentheses")
        << test << QStringLiteral("exist X-Priority") << QStringList{QStringLiteral("Greeter")};
    QTest::newRow("exist missing property") << test << QStringLiteral("(exist X-Nothing)") << QStringList();
}

void tst_VxService::query()
{
    QFETCH(QString, serviceType);
    QFETCH(QString, constraint);
    QFETCH(QStringList, expected);

    QStringList names;
    const QList<VxService::Ptr> services = VxServiceTypeTrader::self()->query(serviceType, constraint);
    for (const VxService::Ptr &service : services)
        names << service->name();
    names.sort();
    QCOMPARE(names, expected);
}

void tst_VxService::entries()
{
    const QList<VxService::Ptr> services = VxServiceTypeTrader::self()->query(QStringLiteral("Grinmark/Test"));

    const VxService::Ptr greeter = serviceNamed(services, QStringLiteral("Greeter"));
    QVERIFY(greeter);
    QCOMPARE(greeter->library(), QStringLiteral("vxtest_factory"));
    QCOMPARE(greeter->serviceTypes(), (QStringList{QStringLiteral("Grinmark/Test"), QStringLiteral("Grinmark/Other")}));
    QCOMPARE(greeter->entryPath(), userDir() + QLatin1String("/greeter.desktop"));
    // Values from a .desktop file come back as strings, numbers included: "10", not 10. An absent
    // key gives an invalid QVariant rather than an empty string.
    QCOMPARE(greeter->property(QStringLiteral("X-Priority")), QVariant(QStringLiteral("10")));
    QCOMPARE(greeter->property(QStringLiteral("Comment")), QVariant(QStringLiteral("says a=b")));
    QVERIFY(!greeter->property(QStringLiteral("X-Nothing")).isValid());

    const VxService::Ptr shadow = serviceNamed(services, QStringLiteral("User shadow"));
    QVERIFY(shadow);
    QCOMPARE(shadow->entryPath(), userDir() + QLatin1String("/shadow.desktop"));
    // Also shows that the two files are not merged: systemlib from the hidden copy must not appear
    // in the user's entry.
    QVERIFY(shadow->library().isEmpty());
}

void tst_VxService::unsupportedConstraint_data()
{
    QTest::addColumn<QString>("constraint");

    QTest::newRow("comparison") << QStringLiteral("Library == 'vxtest_factory'");
    QTest::newRow("exist without a name") << QStringLiteral("(exist)");
    QTest::newRow("two names") << QStringLiteral("exist Library Name");
}

// An unsupported constraint yields an empty list and a warning, not the unfiltered services.
// Grinmark/Test has matches without a constraint, so the empty result is due to the constraint.
// ignoreMessage() also fails the test if the warning never arrives.
void tst_VxService::unsupportedConstraint()
{
    QFETCH(QString, constraint);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Unsupported constraint ")));
    QVERIFY(VxServiceTypeTrader::self()->query(QStringLiteral("Grinmark/Test"), constraint).isEmpty());
}

void tst_VxService::readsFilesOnEveryQuery()
{
    const QString type = QStringLiteral("Grinmark/Fresh");
    const QString path = systemDir() + QLatin1String("/fresh.desktop");
    VxServiceTypeTrader *trader = VxServiceTypeTrader::self();
    // Querying before the file exists would expose a cached empty result; the next two queries
    // have to notice the file's arrival and its removal through the same trader.
    QVERIFY(trader->query(type).isEmpty());

    QVERIFY(writeFile(path, "[Desktop Entry]\nName=Fresh\nX-VX-ServiceTypes=Grinmark/Fresh\n"));
    QCOMPARE(trader->query(type).size(), 1);

    QVERIFY(QFile::remove(path));
    QVERIFY(trader->query(type).isEmpty());
}

void tst_VxService::fromPluginMetaData()
{
    const VxPluginMetaData metaData(QStringLiteral(VXTEST_FACTORY));
    QVERIFY(metaData.isValid());
    const VxService::Ptr service = VxService::fromPluginMetaData(metaData);
    QVERIFY(service);
    QCOMPARE(service->name(), QStringLiteral("Test factory"));
    QCOMPARE(service->library(), metaData.fileName());
    QCOMPARE(service->serviceTypes(), QStringList{QStringLiteral("Grinmark/Test")});

    const QVariant priority = service->property(QStringLiteral("Priority"));
    // Metadata keeps numbers as numbers, unlike the strings from .desktop files. Any of three
    // numeric types is accepted, and the value is then compared as an int.
    QVERIFY2(priority.userType() == QMetaType::Double || priority.userType() == QMetaType::Int
                 || priority.userType() == QMetaType::LongLong,
             priority.typeName());
    QCOMPARE(priority.toInt(), 50);
    QCOMPARE(service->property(QStringLiteral("Name")), QVariant(QStringLiteral("Test factory")));

    // Default-constructed metadata describes no plug-in, so the conversion answers with a warning
    // and a null pointer.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^No plug-in metadata in ")));
    QVERIFY(!VxService::fromPluginMetaData(VxPluginMetaData()));
}

QTEST_GUILESS_MAIN(tst_VxService)

#include "tst_vxservice.moc"
