/*
 * Runs the theme model against real theme files in a temporary home, so the manager, the format
 * plugins and the model are tested together. A test writes a theme to disk, has a Grinmark manager
 * load it, hands the resulting GrinmarkTheme to the model with setTheme() and reads the rows back
 * through the model's roles. initTestCase() sets up the directories once, and init() clears the
 * user data before every test function and data row, so the same theme name can be used again.
 * Most expectations come from the theme's own emoticon map or from the file on disk.
 */
#include "testhelpers.h"

#include <grinmark.h>
#include <grinmarkthememodel.h>

#include <vxpluginloader.h>
#include <vxpluginmetadata.h>
#include <vxservice.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using GrinmarkTesting::writeFile;

class tst_GrinmarkThemeModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void rowsFollowTheFile_data();
    void rowsFollowTheFile();
    void nullTheme();
    void picture_data();
    void picture();
    void picturesDecodedWhenAsked();
    void rowWithoutPictureIsQuiet();
    void resetOnReload();

private:
    // This lies below the "data" directory that init() removes, so themes written here last for
    // one test run only.
    QString userThemes() const { return m_home.filePath(QStringLiteral("data/emoticons")); }
    // A native theme: each picture a plain colour, with its texts.
    void writeTheme(const QString &name, const QVector<QPair<QImage, QStringList>> &emoticons);
    QTemporaryDir m_home;
};

// Called both when the data rows are made and again in the test body. A row carries only an index
// into this list, so the list must come in the same order each time.
static QVector<VxPluginMetaData> providers()
{
    return VxPluginLoader::findPlugins(QStringLiteral("zorvel/emoticonsthemes"));
}

static QImage filled(int width, int height, Qt::GlobalColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so the fill is what makes the picture defined.
    image.fill(colour);
    return image;
}

void tst_GrinmarkThemeModel::initTestCase()
{
    QVERIFY2(m_home.isValid(), qPrintable(m_home.errorString()));
    GrinmarkTesting::XdgDirs dirs;
    dirs.dataDirs = QStringList{QStringLiteral("system")};
    GrinmarkTesting::setXdgDirs(m_home, dirs);
}

void tst_GrinmarkThemeModel::init()
{
    // Removing a directory that does not exist yet counts as success in Qt, so the first run needs
    // no special case. Pictures saved directly in m_home stay and are simply overwritten.
    QDir(m_home.filePath(QStringLiteral("data"))).removeRecursively();
}

// A failed check in here returns from this helper only; the test is marked as failed, but its body
// goes on.
void tst_GrinmarkThemeModel::writeTheme(const QString &name, const QVector<QPair<QImage, QStringList>> &emoticons)
{
    const QString dir = userThemes() + QLatin1Char('/') + name;
    QVERIFY(QDir().mkpath(dir));
    QByteArray xml = "<messaging-emoticon-map>\n";
    // Pictures are named by position: e0.png, e1.png and so on. A null image still gets its entry
    // in the map but no file, which lets a test put its own content under that name.
    for (int i = 0; i < emoticons.size(); ++i) {
        const QString file = QStringLiteral("e%1.png").arg(i);
        if (!emoticons.at(i).first.isNull())
            QVERIFY(emoticons.at(i).first.save(dir + QLatin1Char('/') + file));
        xml += "<emoticon file=\"" + file.toUtf8() + "\">";
        // Emoticon texts may hold markup characters: "<3" has to be written as "&lt;3" or the file
        // would no longer be well-formed XML.
        for (const QString &text : emoticons.at(i).second)
            xml += "<string>" + text.toHtmlEscaped().toUtf8() + "</string>";
        xml += "</emoticon>\n";
    }
    xml += "</messaging-emoticon-map>\n";
    // The map is written after the pictures, so whatever reads the new map finds the files it
    // names.
    QVERIFY(writeFile(dir + QStringLiteral("/emoticons.xml"), xml));
}

void tst_GrinmarkThemeModel::rowsFollowTheFile_data()
{
    QTest::addColumn<int>("plugin");
    const QVector<VxPluginMetaData> plugins = providers();
    for (int i = 0; i < plugins.size(); ++i)
        QTest::newRow(qPrintable(plugins.at(i).rawData().value(QStringLiteral("X-ORMEL-EmoticonsFileName")).toString())) << i;
    // With no provider there would be no rows and nothing would be tested, so an empty list has to
    // fail by itself.
    QVERIFY(!plugins.isEmpty());
}

// Each format, through its provider: a theme made, filled, saved and loaded anew.
void tst_GrinmarkThemeModel::rowsFollowTheFile()
{
    QFETCH(int, plugin);
    const QString name = QStringLiteral("Ordered");
    {
        // The inner block ends the life of the first manager and its theme. What the second
        // manager gives below therefore has to come from the saved file.
        Grinmark manager;
        QVERIFY(!manager.newTheme(name, VxService::fromPluginMetaData(providers().at(plugin))).isNull());
        GrinmarkTheme theme = manager.theme(name);
        QVERIFY(!theme.isNull());
        // added in an order that neither sorting nor a hash gives back
        for (int i : {7, 2, 11, 0, 5, 9, 3, 10, 1, 8, 6, 4}) {
            // Padded to two digits: 7 gives pic07.png and 11 gives pic11.png. Names of equal
            // length cannot lie inside one another, which matters when names are searched for in
            // the file's text below.
            const QString picture = m_home.filePath(QStringLiteral("pic%1.png").arg(i, 2, 10, QLatin1Char('0')));
            QVERIFY(filled(4, 4, Qt::red).save(picture));
            QVERIFY(theme.addEmoticon(picture, QStringLiteral(":k%1 k%1;").arg(i), GrinmarkProvider::Copy));
        }
        theme.save();
    }

    Grinmark manager;
    const GrinmarkTheme theme = manager.theme(name);
    QVERIFY(!theme.isNull());
    GrinmarkThemeModel model;
    // The tester is attached while the model is still empty, so it also watches the reset done by
    // setTheme() and turns any breach of the item model rules into a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setTheme(theme);

    // A QHash has no dependable order, so the map can vouch for the content of the rows but not
    // for their sequence. That is checked against the file's bytes instead.
    const QHash<QString, QStringList> map = theme.emoticonsMap();
    QCOMPARE(model.rowCount(), map.size());
    QCOMPARE(map.size(), 12);
    QFile file(theme.themePath() + QLatin1Char('/') + theme.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // Starting at -1 makes the comparison below catch a missing name too: lastIndexOf() then
    // returns -1, which is never greater than previous.
    int previous = -1;
    QSet<QString> pictures;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        const QString picture = index.data(GrinmarkThemeModel::PicturePathRole).toString();
        const QStringList texts = index.data(GrinmarkThemeModel::TextsRole).toStringList();
        QVERIFY2(map.contains(picture), qPrintable(picture));
        QCOMPARE(texts, map.value(picture));
        QCOMPARE(index.data(Qt::DisplayRole).toString(), texts.first());
        QCOMPARE(index.data(Qt::ToolTipRole).toString(), texts.join(QLatin1Char(' ')));
        pictures.insert(picture);
        // the rows stand in the order of the file's entries (a header may name a picture too)
        const int at = content.lastIndexOf(QFileInfo(picture).fileName().toUtf8());
        QVERIFY2(at > previous, qPrintable(picture));
        previous = at;
    }
    // There are as many rows as map entries, and each row's picture is in the map. If the pictures
    // are also all different, every entry is shown exactly once.
    QCOMPARE(pictures.size(), map.size());

    // After a removal through the handle the rows are still the map, whatever the
    // format keeps of the emoticon.
    GrinmarkTheme edited = theme;
    const QModelIndex third = model.index(2);
    // Read before setTheme() is called again, because a model reset makes existing indexes
    // invalid.
    const QString removed = third.data(GrinmarkThemeModel::PicturePathRole).toString();
    // The tool tip is the texts joined by spaces, the same form that addEmoticon() was given, such
    // as ":k11 k11;".
    QVERIFY(edited.removeEmoticon(third.data(Qt::ToolTipRole).toString()));
    model.setTheme(edited);
    const QHash<QString, QStringList> after = edited.emoticonsMap();
    QCOMPARE(model.rowCount(), after.size());
    bool listed = false;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString picture = model.index(row).data(GrinmarkThemeModel::PicturePathRole).toString();
        // value() gives an empty list for an unknown picture, so a leftover row that still has
        // texts fails here.
        QCOMPARE(model.index(row).data(GrinmarkThemeModel::TextsRole).toStringList(), after.value(picture));
        listed = listed || picture == removed;
    }
    QCOMPARE(listed, after.contains(removed));
}

void tst_GrinmarkThemeModel::nullTheme()
{
    writeTheme(QStringLiteral("One"), {{filled(2, 2, Qt::red), {QStringLiteral(":)")}}});
    Grinmark manager;
    GrinmarkThemeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    model.setTheme(manager.theme(QStringLiteral("One")));
    QCOMPARE(model.rowCount(), 1);
    // The spy is created after the first theme is set, so it counts only the reset caused by the
    // null theme.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setTheme(GrinmarkTheme());
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.theme().isNull());

    const QHash<int, QByteArray> roles = model.roleNames();
    QCOMPARE(roles.value(GrinmarkThemeModel::PicturePathRole), QByteArray("picturePath"));
    QCOMPARE(roles.value(GrinmarkThemeModel::TextsRole), QByteArray("texts"));
    QCOMPARE(roles.value(Qt::DecorationRole), QByteArray("decoration"));
}

// The picture is 20x10 and is scaled to fit the preferred size with its proportions kept. For
// 16x16 the smaller factor is 16/20, giving 16x8; for 40x30 it is 40/20, giving 40x20. An invalid
// or empty size leaves the picture as it is.
void tst_GrinmarkThemeModel::picture_data()
{
    QTest::addColumn<QSize>("preferred");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("own size") << QSize(-1, -1) << QSize(20, 10);
    QTest::newRow("preferred size") << QSize(16, 16) << QSize(16, 8);
    QTest::newRow("preferred size larger") << QSize(40, 30) << QSize(40, 20);
    QTest::newRow("empty preferred size") << QSize(0, 0) << QSize(20, 10);
}

void tst_GrinmarkThemeModel::picture()
{
    QFETCH(QSize, preferred);
    QFETCH(QSize, expected);
    // The two pictures differ in size and colour, so an answer taken from the wrong row would show
    // in the checks on row 1.
    writeTheme(QStringLiteral("Sized"), {{filled(8, 8, Qt::blue), {QStringLiteral(":b")}},
                                         {filled(20, 10, Qt::red), {QStringLiteral(":r")}}});
    Grinmark manager;
    manager.setPreferredEmoticonSize(preferred);
    GrinmarkThemeModel model;
    model.setTheme(manager.theme(QStringLiteral("Sized")));
    QCOMPARE(model.rowCount(), 2);

    const QVariant decoration = model.index(1).data(Qt::DecorationRole);
    QCOMPARE(decoration.userType(), qMetaTypeId<QIcon>());
    const QIcon icon = decoration.value<QIcon>();
    // The icon must hold exactly one size, the scaled one, and not the original beside it.
    QCOMPARE(icon.availableSizes(), QList<QSize>{expected});
    const QImage image = icon.pixmap(expected).toImage();
    QCOMPARE(image.size(), expected);
    // The centre is sampled because scaling could blend colours at the edges.
    QCOMPARE(image.pixelColor(expected.width() / 2, expected.height() / 2), QColor(Qt::red));
}

void tst_GrinmarkThemeModel::picturesDecodedWhenAsked()
{
    writeTheme(QStringLiteral("Lazy"), {{filled(6, 6, Qt::red), {QStringLiteral(":a")}},
                                        {filled(6, 6, Qt::green), {QStringLiteral(":b")}},
                                        {QImage(), {QStringLiteral(":c")}}});
    // the third picture is no picture at all
    QVERIFY(writeFile(userThemes() + QStringLiteral("/Lazy/e2.png"), "\x89PNG\r\n\x1a\n not really"));

    Grinmark manager;
    GrinmarkThemeModel model;
    model.setTheme(manager.theme(QStringLiteral("Lazy")));
    QCOMPARE(model.rowCount(), 3);
    // Only row 0 is asked for its picture while the files exist. Asking for row 1 here would
    // defeat the check further down.
    QVERIFY(!model.index(0).data(Qt::DecorationRole).value<QIcon>().isNull());

    // Once the files are gone, only what was asked for before can still be shown.
    QVERIFY(QFile::remove(userThemes() + QStringLiteral("/Lazy/e0.png")));
    QVERIFY(QFile::remove(userThemes() + QStringLiteral("/Lazy/e1.png")));
    QVERIFY(!model.index(0).data(Qt::DecorationRole).value<QIcon>().isNull());
    // Had setTheme() decoded everything up front, this row would still have an icon after its file
    // was removed.
    QVERIFY(!model.index(1).data(Qt::DecorationRole).isValid());
    QVERIFY(!model.index(2).data(Qt::DecorationRole).isValid());
    // the texts of a row without a picture are still there to pick
    QCOMPARE(model.index(2).data(Qt::DisplayRole).toString(), QStringLiteral(":c"));
}

// A Qt message handler is a plain function pointer, so the lambda below cannot capture anything
// and needs a list with static storage.
static QStringList s_messages;

// A Pidgin theme keeps the texts of a picture it lacks, in a row without a path.
void tst_GrinmarkThemeModel::rowWithoutPictureIsQuiet()
{
    QVERIFY(writeFile(userThemes() + QStringLiteral("/NoPicture/theme"), "Name=T\n\n[default]\ngone.png :g\n"));
    Grinmark manager;
    GrinmarkThemeModel model;
    model.setTheme(manager.theme(QStringLiteral("NoPicture")));
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(model.index(0).data(GrinmarkThemeModel::PicturePathRole).toString().isEmpty());

    s_messages.clear();
    // The handler is in place for the one data() call only. It is put back before the checks,
    // since a failing check returns at once and would leave it installed.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg)
            s_messages << text;
    });
    const QVariant decoration = model.index(0).data(Qt::DecorationRole);
    qInstallMessageHandler(previous);
    QVERIFY(!decoration.isValid());
    // Trying to load from an empty path can make Qt print a warning, so silence shows that the
    // missing path was handled first.
    QCOMPARE(s_messages, QStringList());
    QCOMPARE(model.index(0).data(Qt::DisplayRole).toString(), QStringLiteral(":g"));
}

void tst_GrinmarkThemeModel::resetOnReload()
{
    writeTheme(QStringLiteral("Live"), {{filled(2, 2, Qt::red), {QStringLiteral(":a")}}});
    writeTheme(QStringLiteral("Other"), {{filled(2, 2, Qt::red), {QStringLiteral(":o")}}});
    Grinmark manager;
    // The manager is passed to the model here, as the reset must come without another setTheme()
    // call.
    GrinmarkThemeModel model(&manager);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setTheme(manager.theme(QStringLiteral("Live")));
    QVERIFY(!manager.theme(QStringLiteral("Other")).isNull());
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy reloaded(&manager, &Grinmark::themeReloaded);

    // a reload of another theme leaves the model alone
    writeTheme(QStringLiteral("Other"), {{filled(2, 2, Qt::red), {QStringLiteral(":p")}}});
    // The reload arrives through the event loop, so the test waits for it. Only once the signal
    // has come does a reset count of zero prove anything.
    QTRY_COMPARE(reloaded.count(), 1);
    QCOMPARE(reloaded.first().first().toString(), QStringLiteral("Other"));
    QCOMPARE(reset.count(), 0);

    // Text ":a" moves from the first entry to the second, so both the row count and the content of
    // row 0 change.
    writeTheme(QStringLiteral("Live"), {{filled(2, 2, Qt::red), {QStringLiteral(":b"), QStringLiteral(":c")}},
                                        {filled(2, 2, Qt::red), {QStringLiteral(":a")}}});
    QTRY_COMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(0).data(GrinmarkThemeModel::TextsRole).toStringList(),
             (QStringList{QStringLiteral(":b"), QStringLiteral(":c")}));
    // The model must hold the reloaded theme, not the handle it was given at first.
    QCOMPARE(model.theme().emoticonsMap(), manager.theme(QStringLiteral("Live")).emoticonsMap());
}

// QIcon and QPixmap need a GUI application object, which this macro creates.
QTEST_MAIN(tst_GrinmarkThemeModel)
#include "tst_grinmarkthememodel.moc"
