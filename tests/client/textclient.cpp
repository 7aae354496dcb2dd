#include <vxtexttohtml.h>

#include <QCoreApplication>
#include <QTextStream>

// The installed converter finds the installed emoticon plug-in by itself.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString html = VxTextToHTML::convertToHtml(QStringLiteral("hi :-)\nbye"), VxTextToHTML::ReplaceEmoticons);
    QTextStream(stdout) << html << '\n';
    return html.contains(QLatin1String("<img")) && html.contains(QLatin1String("<br>")) ? 0 : 1;
}
