// Converts its argument with emoticons, in a process of its own: the converter
// looks for its plug-in once per process.
#include <vxtexttohtml.h>

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString html = VxTextToHTML::convertToHtml(QString::fromLocal8Bit(argv[1]), VxTextToHTML::ReplaceEmoticons);
    std::fputs(html.toUtf8().constData(), stdout);
    return 0;
}
