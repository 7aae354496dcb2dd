/*
 * Parses a smiley with the manager's theme and exits 0 only if the HTML holds an image.
 */
#include <grinmark.h>
#include <grinmarktheme.h>

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Grinmark manager;
    const QString html = manager.theme().parseEmoticons(QStringLiteral("hi :-)"), GrinmarkTheme::RelaxedParse);
    // Printed before the check, so a failing run still shows its HTML.
    QTextStream(stdout) << html << '\n';
    return html.contains(QLatin1String("<img")) ? 0 : 1;
}
