/*
 * Drives the picker window the way a user would, then checks the text it inserts and the pixels it
 * draws. The bundled theme's data directory is set once, before a window is made, and each test
 * builds a window of its own. Rows are looked up by their display text, and the model gives the
 * picture path for each of them. Drawing is judged by searching a grab of the window, or a saved
 * screenshot, for those picture files pixel by pixel.
 */
#include "pickerwindow.h"
#include "testhelpers.h"

#include <grinmarkthememodel.h>

#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Whether the opaque pixels of picture stand somewhere inside area of shot, unscaled.
static bool showsPicture(const QImage &shot, const QRect &area, const QImage &picture)
{
    // Partly transparent pixels are left out: on screen they are blended with a background that
    // this function does not know.
    QVector<QPoint> opaque;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(picture.pixel(x, y)) == 255)
                opaque.append(QPoint(x, y));
        }
    }
    // std::all_of is true for an empty list, so without this test a picture that failed to load
    // would count as shown at the first position tried.
    if (opaque.isEmpty())
        return false;
    const auto close = [](QRgb a, QRgb b) {
        return qAbs(qRed(a) - qRed(b)) <= 2 && qAbs(qGreen(a) - qGreen(b)) <= 2 && qAbs(qBlue(a) - qBlue(b)) <= 2;
    };
    // Clipping keeps shot.pixel() inside the image. QRect::bottom() is the last row itself, hence
    // the + 1 below: an area 24 high at top 10 has bottom 33, and a picture 24 high fits at y = 10
    // only, as 10 + 24 <= 34.
    const QRect within = area.intersected(shot.rect());
    for (int y = within.top(); y + picture.height() <= within.bottom() + 1; ++y) {
        for (int x = within.left(); x + picture.width() <= within.right() + 1; ++x) {
            const bool all = std::all_of(opaque.cbegin(), opaque.cend(), [&](const QPoint &p) {
                return close(shot.pixel(x + p.x(), y + p.y()), picture.pixel(p));
            });
            if (all)
                return true;
        }
    }
    return false;
}

// A file that cannot be read gives a null image, for which showsPicture() returns false.
static QImage picture(const QModelIndex &index)
{
    return QImage(index.data(GrinmarkThemeModel::PicturePathRole).toString()).convertToFormat(QImage::Format_ARGB32);
}

class tst_Picker : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void clickInsertsText_data();
    void clickInsertsText();
    void drawsThePictures();
    void screenshot();

private:
    QModelIndex rowOf(const PickerWindow &window, const QString &text) const;
    // Handed to setXdgDirs() and also the place for picker.png; the directory is removed along
    // with the test object.
    QTemporaryDir m_home;
};

void tst_Picker::initTestCase()
{
    QVERIFY2(m_home.isValid(), qPrintable(m_home.errorString()));
    GrinmarkTesting::XdgDirs dirs;
    dirs.dataDirs = QStringList{QStringLiteral(PELLOW_SHARE)};
    GrinmarkTesting::setXdgDirs(m_home, dirs);
}

// Returns an invalid index when no row has exactly this text, because value(0) of an empty list is
// a default-made index. Callers check isValid() before they use it.
QModelIndex tst_Picker::rowOf(const PickerWindow &window, const QString &text) const
{
    const QAbstractItemModel *model = window.view()->model();
    const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly);
    return found.value(0);
}

void tst_Picker::clickInsertsText_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("emoticon");
    QTest::addColumn<QString>("after");
    QTest::newRow("empty") << QString() << 0 << QStringLiteral(":-(") << QStringLiteral(":-(");
    // The cursor stands right behind "hi", so a blank is expected between the word and the
    // emoticon.
    QTest::newRow("after a word") << QStringLiteral("hi") << 2 << QStringLiteral(":-)") << QStringLiteral("hi :-)");
    QTest::newRow("after a blank") << QStringLiteral("hi ") << 3 << QStringLiteral("<3") << QStringLiteral("hi <3");
    // There are two blanks in the text and the cursor at 3 stands between them, so the emoticon
    // already has one on each side and none is added.
    QTest::newRow("at the cursor") << QStringLiteral("hi  there") << 3 << QStringLiteral(";-)") << QStringLiteral("hi ;-) there");
}

void tst_Picker::clickInsertsText()
{
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(QString, emoticon);
    QFETCH(QString, after);
    PickerWindow window;
    window.resize(480, 430);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.message()->setText(before);
    // Has to follow setText(), which moves the cursor to the end.
    window.message()->setCursorPosition(cursor);

    const QModelIndex index = rowOf(window, emoticon);
    QVERIFY2(index.isValid(), qPrintable(emoticon));
    const QRect rect = window.view()->visualRect(index);
    // An item scrolled out of sight has its rectangle outside the viewport. Checking here gives a
    // clear failure instead of a text mismatch after a click that hit nothing.
    QVERIFY(window.view()->viewport()->rect().contains(rect.center()));
    QTest::mouseClick(window.view()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QCOMPARE(window.message()->text(), after);
}

// Each picture stands in its own item, and in no other.
void tst_Picker::drawsThePictures()
{
    PickerWindow window;
    window.resize(480, 430);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QListView *view = window.view();
    // visualRect() is relative to the viewport while the shot covers the whole window, so the
    // corner is mapped and the size kept.
    const auto itemArea = [&](const QModelIndex &index) {
        return QRect(view->viewport()->mapTo(&window, view->visualRect(index).topLeft()), view->visualRect(index).size());
    };
    const QModelIndex smile = rowOf(window, QStringLiteral(":-)"));
    const QModelIndex heart = rowOf(window, QStringLiteral("<3"));
    QVERIFY(smile.isValid() && heart.isValid());
    QVERIFY(showsPicture(shot, itemArea(smile), picture(smile)));
    QVERIFY(showsPicture(shot, itemArea(heart), picture(heart)));
    // These two mean something only after the checks above: a picture that did not load would pass
    // them too.
    QVERIFY(!showsPicture(shot, itemArea(heart), picture(smile)));
    QVERIFY(!showsPicture(shot, itemArea(smile), picture(heart)));
}

// The program's own screenshot, and the one in the documentation, which it made.
void tst_Picker::screenshot()
{
    const QString file = m_home.filePath(QStringLiteral("picker.png"));
    QProcess program;
    program.start(QStringLiteral(PICKER), {QStringLiteral("--screenshot"), file});
    // Also false when the program could not be started.
    QVERIFY(program.waitForFinished(60000));
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
             program.readAllStandardError().constData());

    // Never shown; only its model is used, for the rows and their picture paths.
    PickerWindow window;
    for (const QString &path : {file, QStringLiteral(DOCS_SCREENSHOT)}) {
        const QImage shot = QImage(path).convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!shot.isNull(), qPrintable(path));
        QCOMPARE(shot.size(), QSize(480, 430));
        // Takes rows 0, 10, 20 and so on as a sample. Each is searched for in the whole shot, so a
        // sampled row must be visible without scrolling.
        for (int row = 0; row < window.view()->model()->rowCount(); row += 10) {
            const QModelIndex index = window.view()->model()->index(row, 0);
            QVERIFY2(showsPicture(shot, shot.rect(), picture(index)), qPrintable(path + QLatin1Char(' ') + index.data().toString()));
        }
    }
}

QTEST_MAIN(tst_Picker)
#include "tst_picker.moc"
