/*
 * Runs the test program as a process of its own on an X display and examines the screenshot it
 * leaves. Text, output file and data directory are passed through environment variables. The
 * checks begin with the exit status and the messages on standard error, then go on to the places
 * of the theme's pictures in the shot. findPicture() returns every match and not just the first,
 * so the test can ask for exactly one or for none.
 */
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QtTest>

// Where picture, laid over the background colour, stands in shot; a tolerance
// allows for rounding in the blending.
static QVector<QPoint> findPicture(const QImage &shot, const QImage &picture, QRgb background)
{
    struct Pixel
    {
        QPoint at;
        QRgb colour;
        int alpha;
    };
    QVector<Pixel> pixels;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            const int a = qAlpha(p);
            // Blends one channel over the background; adding 127 rounds to the nearest value. With
            // fg 0, bg 240 and a 128 it is (0 + 240 * 127 + 127) / 255 = 120, while a = 255 gives
            // fg and a = 0 gives bg.
            const auto over = [&](int fg, int bg) { return (fg * a + bg * (255 - a) + 127) / 255; };
            pixels.append({QPoint(x, y),
                           qRgb(over(qRed(p), qRed(background)), over(qGreen(p), qGreen(background)),
                                over(qBlue(p), qBlue(background))),
                           a});
        }
    }
    // opaque pixels first: they tell a picture from the background soonest
    std::stable_sort(pixels.begin(), pixels.end(), [](const Pixel &a, const Pixel &b) { return a.alpha > b.alpha; });

    const auto close = [](QRgb a, QRgb b) {
        return qAbs(qRed(a) - qRed(b)) <= 8 && qAbs(qGreen(a) - qGreen(b)) <= 8 && qAbs(qBlue(a) - qBlue(b)) <= 8;
    };
    QVector<QPoint> found;
    for (int y = 0; y + picture.height() <= shot.height(); ++y) {
        for (int x = 0; x + picture.width() <= shot.width(); ++x) {
            // A picture that did not load has no pixels and so matches at every position. The test
            // then fails on its counts instead of passing by accident.
            const bool match = std::all_of(pixels.cbegin(), pixels.cend(), [&](const Pixel &p) {
                return close(shot.pixel(x + p.at.x(), y + p.at.y()), p.colour);
            });
            if (match)
                found.append(QPoint(x, y));
        }
    }
    return found;
}

class tst_GrinmarkTestProgram : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void screenshot();
};

void tst_GrinmarkTestProgram::screenshot()
{
    QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "to be run under xvfb-run");
    const QString shotFile = QStringLiteral(SCREENSHOT_FILE);
    // A shot left by an earlier run could otherwise be taken for the result of this one.
    QFile::remove(shotFile);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Replaces any platform inherited from the caller, which is why DISPLAY is required above.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral(PELLOW_SHARE));
    env.insert(QStringLiteral("GRINMARKTEST_SCREENSHOT"), shotFile);
    env.insert(QStringLiteral("GRINMARKTEST_TEXT"), QStringLiteral("Sad :( but :) and :-) stay text, <3 too"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(GRINMARKTEST), QStringList());
    QVERIFY(program.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0, qPrintable(err));
    // The closing bracket and the line end are part of the search, so a list with a further theme
    // after Pellow does not match.
    QVERIFY2(err.contains(QLatin1String("Theme list: (\"Pellow\")\n")), qPrintable(err));
    QVERIFY2(err.contains(QLatin1String("Theme name: \"Pellow\"\n")), qPrintable(err));

    const QImage shot = QImage(shotFile).convertToFormat(QImage::Format_RGB32);
    QVERIFY2(!shot.isNull(), qPrintable(shotFile));
    // Every blend in findPicture() rests on this pixel, so the window's corner has to show plain
    // background. The null check must come first, as a null image has no pixel to read.
    const QRgb background = shot.pixel(1, 1);
    const auto picture = [](const char *name) {
        return QImage(QStringLiteral(PELLOW_SHARE "/emoticons/Pellow/") + QLatin1String(name))
            .convertToFormat(QImage::Format_ARGB32);
    };
    const QVector<QPoint> sad = findPicture(shot, picture("sad.png"), background);
    const QVector<QPoint> heart = findPicture(shot, picture("heart.png"), background);
    QCOMPARE(sad.size(), 1);
    QCOMPARE(heart.size(), 1);
    // on one line, in the order typed
    QVERIFY(qAbs(sad.first().y() - heart.first().y()) < 4);
    QVERIFY(sad.first().x() < heart.first().x());
    // Both ":)" and ":-)" are in the text, and smile.png must appear for neither.
    QVERIFY(findPicture(shot, picture("smile.png"), background).isEmpty());
}

QTEST_GUILESS_MAIN(tst_GrinmarkTestProgram)
#include "tst_grinmarktestprogram.moc"
