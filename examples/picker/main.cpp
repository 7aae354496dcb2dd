// picker: an emoticon picker over the user's current theme.
#include "pickerwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>

#include <cstdio>

// Runs the picker window in the event loop or, given --screenshot FILE, picks the first emoticon
// into a sample message, saves the window's picture and quits without entering the loop.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Picks emoticons of the current theme into a message."));
    parser.addHelpOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Write a picture of the window, with a picked emoticon, and quit."),
                                        QStringLiteral("FILE"));
    parser.addOption(screenshot);
    parser.process(app);

    PickerWindow window;
    window.resize(480, 430);
    if (parser.isSet(screenshot)) {
        window.message()->setText(QStringLiteral("See you tomorrow"));
        // setText leaves the cursor behind the final "w", so pick inserts a blank before the
        // emoticon; an index without text leaves the message as it is.
        window.pick(window.view()->model()->index(0, 0));
        // laid out as on screen, without a screen
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        // Naming the format makes the output PNG whatever suffix FILE has, and a failed write
        // exits with 1.
        if (!window.grab().save(parser.value(screenshot), "PNG")) {
            std::fprintf(stderr, "picker: could not write %s\n", qPrintable(parser.value(screenshot)));
            return 1;
        }
        return 0;
    }
    window.show();
    return app.exec();
}
