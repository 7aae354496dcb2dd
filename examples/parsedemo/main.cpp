// Prints a sample text, or the arguments, as HTML with the current theme's emoticons.
#include <grinmark.h>
#include <grinmarktheme.h>

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList words = app.arguments().mid(1);
    if (words.isEmpty())
        words << QStringLiteral("Hello :-) I <3 Grinmark ;) but a<b stays text :P");

    Grinmark manager;
    const GrinmarkTheme theme = manager.theme();
    if (theme.isNull()) {
        std::fprintf(stderr, "grinmarkdemo: no theme named \"%s\" is installed\n",
                     qPrintable(Grinmark::currentThemeName()));
        return 1;
    }
    // plain text first becomes HTML, which is what the parser expects
    QTextStream(stdout) << theme.parseEmoticons(words.join(QLatin1Char(' ')).toHtmlEscaped()) << '\n';
    return 0;
}
