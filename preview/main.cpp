#include "grinmarktest.h"

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>
#include <QWindow>

#include <cstdio>

// With GRINMARKTEST_SCREENSHOT set, the window gets the text of GRINMARKTEST_TEXT as
// if typed, writes its picture there once it is on screen, and the program ends:
// this is how the documentation's picture is made, and how the tests look at it.
static void takeScreenshot(GrinmarkTest *window, const QString &fileName, int triesLeft)
{
    if (!window->windowHandle()->isExposed() && triesLeft > 0) {
        QTimer::singleShot(20, window, [=] { takeScreenshot(window, fileName, triesLeft - 1); });
        return;
    }
    const bool saved = window->grab().save(fileName, "PNG");
    if (!saved)
        std::fprintf(stderr, "grinmarktest: could not write %s\n", qPrintable(fileName));
    QCoreApplication::exit(saved ? 0 : 1);
}

int main(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("grinmarktest"));
    QApplication app(argc, argv);
    GrinmarkTest window;

    const QString screenshot = qEnvironmentVariable("GRINMARKTEST_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        window.findChild<QLineEdit *>(QStringLiteral("text"))->setText(qEnvironmentVariable("GRINMARKTEST_TEXT"));
        QTimer::singleShot(0, &window, [&] { takeScreenshot(&window, screenshot, 250); });
    }
    window.show();
    return app.exec();
}
