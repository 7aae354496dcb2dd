/*
 * Loads the built plug-in with QPluginLoader and checks it from outside: its metadata, the
 * property that carries the interface, and the HTML that the interface returns. One loader serves
 * all the tests, and their order matters, since Qt Test runs slots as declared and the first test
 * needs a process where the root object was not made yet. Later tests get the interface through
 * emoticons(), which asks the loader again on each call and so still works after the last test has
 * deleted the root object.
 */
#include "pellowelement.h"

#include <grinmark.h>
#include <vxtexttohtmlemoticonsinterface.h>

#include <QJsonObject>
#include <QPluginLoader>
#include <QtTest>

// Looking a type up by name does not register it, unlike value<T>() or qMetaTypeId<T>(), so this
// string can be used to ask whether something else has.
static const char s_interfaceType[] = "VxTextToHTMLEmoticonsInterface*";

class tst_GrinmarkIntegrationPlugin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void loadingRunsNothing();
    void property();
    void parse_data();
    void parse();
    void defaultModeIsTheUsers();
    void rootObjectMadeAgain();

private:
    VxTextToHTMLEmoticonsInterface *emoticons();
    QPluginLoader m_loader{QStringLiteral(GRINMARK_INTEGRATION_PLUGIN)};
};

void tst_GrinmarkIntegrationPlugin::initTestCase()
{
    // Set before the plug-in is loaded. pellowElement() builds its file paths from the same
    // PELLOW_SHARE, so the expected elements match only with this directory.
    qputenv("XDG_DATA_DIRS", PELLOW_SHARE);
}

// Null when the plug-in gives no root object or the property holds another type. The value<T>()
// call registers the pointer type, so loadingRunsNothing() must not come through here.
VxTextToHTMLEmoticonsInterface *tst_GrinmarkIntegrationPlugin::emoticons()
{
    QObject *root = m_loader.instance();
    return root ? root->property("VxTextToHTMLEmoticons").value<VxTextToHTMLEmoticonsInterface *>() : nullptr;
}

// Must run first: nothing else in this process may have registered the type yet.
void tst_GrinmarkIntegrationPlugin::loadingRunsNothing()
{
    // load() brings the library in without making its root object. If the type were known after
    // this, the library's static initialisation would have registered it.
    QVERIFY2(m_loader.load(), qPrintable(m_loader.errorString()));
    QCOMPARE(QMetaType::type(s_interfaceType), int(QMetaType::UnknownType));

    const QJsonObject metaData = m_loader.metaData();
    QCOMPARE(metaData.value(QLatin1String("IID")).toString(), QStringLiteral(VxTextToHTMLEmoticonsInterface_iid));
    QCOMPARE(metaData.value(QLatin1String("className")).toString(), QStringLiteral("GrinmarkIntegrationPlugin"));
    // This key holds the JSON file named in Q_PLUGIN_METADATA; an absent key gives an empty object
    // as well.
    QVERIFY(metaData.value(QLatin1String("MetaData")).toObject().isEmpty());
}

void tst_GrinmarkIntegrationPlugin::property()
{
    QObject *root = m_loader.instance();
    QVERIFY2(root, qPrintable(m_loader.errorString()));
    QCOMPARE(root->metaObject()->className(), "GrinmarkIntegrationPlugin");
    QVERIFY(QMetaType::type(s_interfaceType) != QMetaType::UnknownType);

    const QVariant value = root->property("VxTextToHTMLEmoticons");
    QCOMPARE(value.typeName(), s_interfaceType);
    VxTextToHTMLEmoticonsInterface *interface = value.value<VxTextToHTMLEmoticonsInterface *>();
    QVERIFY(interface);
    // A second read of the property must give the same pointer, and the loader the same root
    // object, as long as nobody deletes it.
    QCOMPARE(emoticons(), interface);
    QCOMPARE(m_loader.instance(), root);
}

void tst_GrinmarkIntegrationPlugin::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<QStringList>("exclude");
    QTest::addColumn<QString>("expected");

    const QString smile = pellowElement(QStringLiteral(":-)"), QStringLiteral("smile.png"));
    const QString sad = pellowElement(QStringLiteral(":("), QStringLiteral("sad.png"));
    const QString angry = pellowElement(QStringLiteral("&gt;:("), QStringLiteral("angry.png"));
    // The emoticon stands inside an attribute value, where putting in an element would break the
    // tag; the text has to come back unchanged.
    const QString title = QStringLiteral("<img title=\":-)\" src=\"x.png\">");

    QTest::newRow("empty") << QString() << false << QStringList() << QString();
    QTest::newRow("emoticon at the end") << QStringLiteral("Hello :-)") << false << QStringList()
                                         << QStringLiteral("Hello ") + smile;
    QTest::newRow("text around it kept") << QStringLiteral("Hello :-) How are you?") << false << QStringList()
                                         << QStringLiteral("Hello ") + smile + QStringLiteral(" How are you?");
    QTest::newRow("excluded") << QStringLiteral("Bye :-(") << false << QStringList{QStringLiteral(":-(")}
                              << QStringLiteral("Bye :-(");
    QTest::newRow("between tags") << QStringLiteral("<b>:(</b>") << false << QStringList()
                                  << QStringLiteral("<b>") + sad + QStringLiteral("</b>");
    QTest::newRow("inside a tag") << title << false << QStringList() << title;
    // The input is HTML, so ">:(" arrives as "&gt;:(". The longer code must win over the ":(" it
    // ends with, which would give sad.png.
    QTest::newRow("escaped form") << QStringLiteral("grr &gt;:(") << false << QStringList()
                                  << QStringLiteral("grr ") + angry;
    // Excluding the longer code must not let the ":(" within it be replaced instead.
    QTest::newRow("escaped form excluded") << QStringLiteral("grr &gt;:(") << false
                                           << QStringList{QStringLiteral("&gt;:(")} << QStringLiteral("grr &gt;:(");
    QTest::newRow("adjacent, strict") << QStringLiteral("Very happy! :-):-)") << true << QStringList()
                                      << QStringLiteral("Very happy! :-):-)");
    // Passing false leaves the mode to the user's setting, so this row holds while that setting is
    // relaxed.
    QTest::newRow("adjacent, relaxed") << QStringLiteral("Very happy! :-):-)") << false << QStringList()
                                       << QStringLiteral("Very happy! ") + smile + smile;
}

void tst_GrinmarkIntegrationPlugin::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, strict);
    QFETCH(QStringList, exclude);
    QFETCH(QString, expected);

    VxTextToHTMLEmoticonsInterface *interface = emoticons();
    QVERIFY(interface);
    QCOMPARE(interface->parseEmoticons(text, strict, exclude), expected);
}

// Not strict means the user's mode, which may be strict too, not relaxed.
void tst_GrinmarkIntegrationPlugin::defaultModeIsTheUsers()
{
    VxTextToHTMLEmoticonsInterface *interface = emoticons();
    QVERIFY(interface);
    const QString glued = QStringLiteral("Hello:-)");
    const QString parsed = QStringLiteral("Hello") + pellowElement(QStringLiteral(":-)"), QStringLiteral("smile.png"));

    // "Hello:-)" has no blank before the emoticon, so the two modes give different results for the
    // same call. Relaxed is set last and stays in force for what runs afterwards in this process.
    Grinmark::setParseMode(GrinmarkTheme::StrictParse);
    QCOMPARE(interface->parseEmoticons(glued), glued);
    Grinmark::setParseMode(GrinmarkTheme::RelaxedParse);
    QCOMPARE(interface->parseEmoticons(glued), parsed);
}

void tst_GrinmarkIntegrationPlugin::rootObjectMadeAgain()
{
    QObject *first = m_loader.instance();
    QVERIFY(first);
    // QPointer turns null when its object is destroyed, which shows that the root object is really
    // gone before the loader is asked again.
    QPointer<QObject> watch(first);
    delete first;
    QVERIFY(!watch);

    QObject *second = m_loader.instance();
    QVERIFY(second);
    // Fetched anew, since an interface pointer from before the deletion would dangle. The test
    // does not compare first with second: a new object may get the old address.
    VxTextToHTMLEmoticonsInterface *interface = emoticons();
    QVERIFY(interface);
    QCOMPARE(interface->parseEmoticons(QStringLiteral(":(")),
             pellowElement(QStringLiteral(":("), QStringLiteral("sad.png")));
}

QTEST_GUILESS_MAIN(tst_GrinmarkIntegrationPlugin)
#include "tst_grinmarkintegrationplugin.moc"
