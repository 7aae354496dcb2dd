/*
 * Checks how plug-ins are found, described and loaded, and how their factories create objects. The
 * plug-ins are real libraries in two trees, "first" and "second", below a root fixed at build
 * time; initTestCase() makes them the library paths, and many expected results depend on that
 * order. Small helpers turn short names such as "first/vxtest_dup" into file paths and back. A
 * plug-in has one root object shared by everyone who loads it, so the tests leave it alone, apart
 * from the one that deletes it on purpose.
 */
#include "vxpluginfactory.h"
#include "vxpluginloader.h"
#include "vxpluginmetadata.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Both macros must be defined by the build as string literals, since QStringLiteral accepts
// nothing else.
static const QString s_root = QStringLiteral(VXTEST_PLUGIN_ROOT);
static const QString s_suffix = QStringLiteral(VXTEST_PLUGIN_SUFFIX);

// "first/vxtest_dup" stands for <root>/first/vxtest/vxtest_dup<suffix>.
static QString pluginPath(const QString &where)
{
    const int slash = where.indexOf(QLatin1Char('/'));
    return s_root + QLatin1Char('/') + where.left(slash) + QLatin1String("/vxtest/")
        + where.mid(slash + 1) + s_suffix;
}

// The reverse of pluginPath(): <root>/first/vxtest/vxtest_dup.so has the relative directory
// "first/vxtest", whose first part plus the base name gives "first/vxtest_dup". An empty name
// stays empty, which loader() uses for plug-ins that were not found.
static QString describe(const QString &fileName)
{
    if (fileName.isEmpty())
        return QString();
    const QFileInfo file(fileName);
    return QDir(s_root).relativeFilePath(file.dir().path()).section(QLatin1Char('/'), 0, 0)
        + QLatin1Char('/') + file.completeBaseName();
}

// Keeps the order of the plug-ins; a caller that does not care about it sorts the result.
static QStringList describe(const QVector<VxPluginMetaData> &plugins)
{
    QStringList names;
    for (const VxPluginMetaData &plugin : plugins)
        names << describe(plugin.fileName());
    return names;
}

class tst_VxCoreAddons : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void findPlugins_data();
    void findPlugins();
    void findPluginsFilterSeesWinnersOnly();
    void findPluginsSkipsNonPlugins();
    void metaData();
    void invalidMetaData();
    void create_data();
    void create();
    void createPassesParentAndArgs();
    void loader_data();
    void loader();
    void factoryOutlivesLoader();
    void instantiateNonFactory();
};

void tst_VxCoreAddons::initTestCase()
{
    // The bare-name lookup needs a library path that holds the plug-ins themselves.
    const QStringList paths = {s_root + QLatin1String("/first"), s_root + QLatin1String("/second"),
                               s_root + QLatin1String("/first/vxtest")};
    // Stops early if the plug-ins were not built, instead of letting each later test fail for want
    // of a file.
    for (const QString &path : paths)
        QVERIFY2(QFileInfo(path).isDir(), qPrintable(path));
    // Replaces the default list, so plug-ins installed on the system cannot slip into the results.
    QCoreApplication::setLibraryPaths(paths);
    QCOMPARE(QCoreApplication::libraryPaths(), paths);
}

// Expected names are listed in sorted order, because findPlugins() sorts what it found before
// comparing.
void tst_VxCoreAddons::findPlugins_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QStringList>("expected");

    // vxtest_other (another IID) is skipped; vxtest_dup is taken from "first" only.
    QTest::newRow("namespace below every library path")
        << QStringLiteral("vxtest")
        << QStringList{QStringLiteral("first/vxtest_dup"), QStringLiteral("first/vxtest_factory"),
                       QStringLiteral("second/vxtest_plain")};
    // An absolute directory bypasses the library paths, so here the copy of vxtest_dup in "second"
    // does turn up.
    QTest::newRow("absolute directory as is")
        << s_root + QLatin1String("/second/vxtest")
        << QStringList{QStringLiteral("second/vxtest_dup"), QStringLiteral("second/vxtest_plain")};
    QTest::newRow("missing namespace") << QStringLiteral("nothing") << QStringList();
}

void tst_VxCoreAddons::findPlugins()
{
    QFETCH(QString, directory);
    QFETCH(QStringList, expected);

    QStringList found = describe(VxPluginLoader::findPlugins(directory));
    found.sort();
    QCOMPARE(found, expected);
}

void tst_VxCoreAddons::findPluginsFilterSeesWinnersOnly()
{
    // Both trees hold a vxtest_dup and the filter would accept either, so a count of 1 shows that
    // the search itself dropped the double.
    const QVector<VxPluginMetaData> dups = VxPluginLoader::findPlugins(
        QStringLiteral("vxtest"),
        [](const VxPluginMetaData &plugin) { return plugin.pluginId() == QLatin1String("vxtest_dup"); });
    QCOMPARE(dups.size(), 1);
    // "Which" is a key in the metadata that tells the two copies apart; the one from the earlier
    // library path must win.
    QCOMPARE(dups.first().rawData().value(QLatin1String("Which")).toString(), QStringLiteral("first"));

    // The copy in the second path is hidden, so rejecting the first one must not bring it back.
    const QVector<VxPluginMetaData> second = VxPluginLoader::findPlugins(
        QStringLiteral("vxtest"), [](const VxPluginMetaData &plugin) {
            return plugin.rawData().value(QLatin1String("Which")).toString() == QLatin1String("second");
        });
    QVERIFY(second.isEmpty());
}

void tst_VxCoreAddons::findPluginsSkipsNonPlugins()
{
    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    // One file merely has the name of a library and the other not even that; both hold plain text
    // and must be passed over.
    for (const char *name : {"x.so", "notes.txt"}) {
        QFile file(dir.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nNot a library\n");
    }
    // A true plug-in under a new name, so that the search has one thing to find.
    const QString copy = dir.filePath(QLatin1String("copy") + s_suffix);
    QVERIFY(QFile::copy(pluginPath(QStringLiteral("first/vxtest_factory")), copy));

    const QVector<VxPluginMetaData> found = VxPluginLoader::findPlugins(dir.path());
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().fileName(), copy);
    // The id follows the file name and not the metadata: the same library is "vxtest_factory"
    // under its old name.
    QCOMPARE(found.first().pluginId(), QStringLiteral("copy"));
}

void tst_VxCoreAddons::metaData()
{
    const QString path = pluginPath(QStringLiteral("first/vxtest_factory"));
    const VxPluginMetaData plugin(path);
    QVERIFY(plugin.isValid());
    QCOMPARE(plugin.fileName(), path);
    QCOMPARE(plugin.pluginId(), QStringLiteral("vxtest_factory"));

    // Compared as a whole, so the fields Qt wraps around the JSON, such as the IID and the class
    // name, must not appear in rawData().
    const QJsonObject expected{
        {QStringLiteral("Name"), QStringLiteral("Test factory")},
        {QStringLiteral("Priority"), 50},
        {QStringLiteral("VxPlugin"),
         QJsonObject{{QStringLiteral("ServiceTypes"), QJsonArray{QStringLiteral("Grinmark/Test")}}}},
    };
    QCOMPARE(plugin.rawData(), expected);
}

void tst_VxCoreAddons::invalidMetaData()
{
    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QString text = dir.filePath(QStringLiteral("x.so"));
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a library\n");
    // Closing flushes the text to disk before the file is looked at.
    file.close();

    // Three ways to be invalid: a text file, a path with no file, and a real Qt plug-in with
    // another interface id.
    const QStringList paths = {text, dir.filePath(QStringLiteral("missing.so")),
                               pluginPath(QStringLiteral("first/vxtest_other"))};
    for (const QString &path : paths) {
        const VxPluginMetaData plugin(path);
        QVERIFY2(!plugin.isValid(), qPrintable(path));
        // Covers a single message, so it is set again in each pass, right before the call that
        // warns.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Not a plug-in:")));
        QVERIFY(!plugin.instantiate());
    }
    QVERIFY(VxPluginMetaData(text).rawData().isEmpty());
}

void tst_VxCoreAddons::create_data()
{
    QTest::addColumn<QByteArray>("iface");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("base class") << QByteArray("TestBase") << QString() << QByteArray("TestGreeter");
    // Both classes are QObjects, but TestCounter is registered under a keyword and stays out of a
    // request without one.
    QTest::newRow("QObject") << QByteArray("QObject") << QString() << QByteArray("TestGreeter");
    QTest::newRow("the class itself") << QByteArray("TestGreeter") << QString() << QByteArray("TestGreeter");
    QTest::newRow("unrelated class") << QByteArray("Unrelated") << QString() << QByteArray();
    // Class names are compared whole, so "Test" does not match TestBase.
    QTest::newRow("prefix of a class name") << QByteArray("Test") << QString() << QByteArray();
    QTest::newRow("keyword") << QByteArray("QObject") << QStringLiteral("counter") << QByteArray("TestCounter");
    // Keyword and class must both fit: the keyword finds TestCounter, which does not inherit
    // TestBase.
    QTest::newRow("keyword, class not a TestBase")
        << QByteArray("TestBase") << QStringLiteral("counter") << QByteArray();
    QTest::newRow("unknown keyword") << QByteArray("QObject") << QStringLiteral("missing") << QByteArray();
}

void tst_VxCoreAddons::create()
{
    QFETCH(QByteArray, iface);
    QFETCH(QString, keyword);
    QFETCH(QByteArray, expected);

    VxPluginLoader loader(QStringLiteral("vxtest/vxtest_factory"));
    VxPluginFactory *factory = loader.factory();
    QVERIFY2(factory, qPrintable(loader.errorString()));
    // Created without a parent, so the scoped pointer has to delete it. The factory itself is not
    // owned here.
    const QScopedPointer<QObject> object(
        factory->create(iface.constData(), nullptr, nullptr, QVariantList(), keyword));
    // A null object becomes an empty name, which is what the rows without a match expect.
    QCOMPARE(object ? QByteArray(object->metaObject()->className()) : QByteArray(), expected);
}

void tst_VxCoreAddons::createPassesParentAndArgs()
{
    VxPluginLoader loader(QStringLiteral("vxtest/vxtest_factory"));
    VxPluginFactory *factory = loader.factory();
    QVERIFY2(factory, qPrintable(loader.errorString()));

    // Owns the created object and deletes it on leaving the function; a scoped pointer as in
    // create() would delete it a second time.
    QObject parent;
    const QVariantList args{42, QStringLiteral("smile")};
    QObject *object = factory->create<QObject>(&parent, args);
    QVERIFY(object);
    QCOMPARE(object->metaObject()->className(), "TestGreeter");
    QCOMPARE(object->parent(), &parent);
    // The constructor of TestGreeter put its arguments into this property, so this is the list as
    // it arrived.
    QCOMPARE(object->property("args").toList(), args);
}

void tst_VxCoreAddons::loader_data()
{
    QTest::addColumn<QString>("plugin");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("isFactory");

    // Found through the third library path, which is the vxtest directory itself.
    QTest::newRow("bare name") << QStringLiteral("vxtest_factory") << QStringLiteral("first/vxtest_factory") << true;
    QTest::newRow("name in a directory")
        << QStringLiteral("vxtest/vxtest_factory") << QStringLiteral("first/vxtest_factory") << true;
    // A suffix that is already there must not be added twice.
    QTest::newRow("name with suffix")
        << QStringLiteral("vxtest/vxtest_factory") + s_suffix << QStringLiteral("first/vxtest_factory") << true;
    QTest::newRow("first library path wins")
        << QStringLiteral("vxtest/vxtest_dup") << QStringLiteral("first/vxtest_dup") << true;
    // Gets at the copy in "second", which a search by name would not reach.
    QTest::newRow("absolute path")
        << pluginPath(QStringLiteral("second/vxtest_dup")) << QStringLiteral("second/vxtest_dup") << true;
    // The library is found and has a file name, yet factory() gives null because its root object
    // is of another class.
    QTest::newRow("root object no factory")
        << QStringLiteral("vxtest/vxtest_plain") << QStringLiteral("second/vxtest_plain") << false;
    QTest::newRow("missing library") << QStringLiteral("vxtest/nothing") << QString() << false;
    QTest::newRow("missing absolute path") << s_root + QLatin1String("/nothing") << QString() << false;
}

void tst_VxCoreAddons::loader()
{
    QFETCH(QString, plugin);
    QFETCH(QString, expected);
    QFETCH(bool, isFactory);

    VxPluginLoader loader(plugin);
    QCOMPARE(describe(loader.fileName()), expected);
    if (!isFactory) {
        // Set before factory() is called, and only for rows that fail. The pattern covers both
        // reasons, a library not found and a root object that is no factory.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^(Could not find plug-in|Not a plug-in factory:) ")));
    }
    QCOMPARE(loader.factory() != nullptr, isFactory);
    // The error text and the factory exclude each other: exactly one of them is there.
    QCOMPARE(loader.errorString().isEmpty(), isFactory);
}

void tst_VxCoreAddons::factoryOutlivesLoader()
{
    const QString name = QStringLiteral("vxtest/vxtest_factory");
    // Turns null by itself if the factory is destroyed along with the loader, so the check after
    // the block cannot be fooled by a dangling pointer.
    QPointer<VxPluginFactory> factory;
    {
        VxPluginLoader loader(name);
        factory = loader.factory();
    }
    QVERIFY(factory);
    const QScopedPointer<QObject> object(factory->create("TestBase", nullptr, nullptr, QVariantList(), QString()));
    QVERIFY(object);

    // Every way to the plug-in gives the one root object.
    VxPluginLoader loader(name);
    QCOMPARE(loader.factory(), factory.data());
    QCOMPARE(VxPluginMetaData(loader.fileName()).instantiate(), factory.data());

    // Qt makes a new root object once the old one is gone; the loader must not keep a stale one.
    delete factory.data();
    // Asks the same loader that handed out the deleted factory, so a pointer it had cached would
    // show here.
    VxPluginFactory *again = loader.factory();
    QVERIFY(again);
    // A fresh loader must arrive at the same new root object.
    QCOMPARE(again, VxPluginLoader(name).factory());
    QVERIFY(QScopedPointer<QObject>(again->create("TestBase", nullptr, nullptr, QVariantList(), QString())));
}

// instantiate() hands out the root object whatever its class, so a plug-in that factory() turns
// down can still be used this way.
void tst_VxCoreAddons::instantiateNonFactory()
{
    const VxPluginMetaData plugin(pluginPath(QStringLiteral("second/vxtest_plain")));
    QVERIFY(plugin.isValid());
    QObject *root = plugin.instantiate();
    QVERIFY(root);
    QCOMPARE(root->metaObject()->className(), "PlainRoot");
    // The metadata names the factory interface, but the object does not inherit VxPluginFactory,
    // so the cast gives null.
    QVERIFY(!qobject_cast<VxPluginFactory *>(root));
}

QTEST_GUILESS_MAIN(tst_VxCoreAddons)

#include "tst_vxcoreaddons.moc"
