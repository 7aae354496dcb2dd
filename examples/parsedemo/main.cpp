// Fills a provider in memory and prints a sample text as HTML.
#include <grinmark.h>
#include <grinmarkprovider.h>
#include <grinmarktheme.h>

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

class MemoryProvider : public GrinmarkProvider
{
public:
    void add(const QString &picture, const QStringList &texts)
    {
        addIndexItem(picture, texts);
        addMapItem(picture, texts);
    }
    bool loadTheme(const QString &) override { return false; }
    bool removeEmoticon(const QString &) override { return false; }
    bool addEmoticon(const QString &, const QString &, AddEmoticonOption) override { return false; }
    void saveTheme() override {}
    void newTheme() override {}
};

}

static QString picture(const QTemporaryDir &dir, const QString &name, QRgb colour)
{
    QImage image(24, 24, QImage::Format_ARGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "grinmarkdemo: cannot create a temporary directory\n");
        return 1;
    }

    MemoryProvider provider;
    provider.add(picture(dir, QStringLiteral("smile.png"), 0xffffcc00), {QStringLiteral(":-)"), QStringLiteral(":)")});
    provider.add(picture(dir, QStringLiteral("heart.png"), 0xffdd2244), {QStringLiteral("<3")});
    const GrinmarkTheme theme(&provider);

    QString text = QStringLiteral("Hello :-) I <3 this; a<b stays text :)");
    if (argc > 1)
        text = QString::fromLocal8Bit(argv[1]);
    // plain text first becomes HTML, which is what the parser expects
    QTextStream out(stdout);
    out << theme.parseEmoticons(text.toHtmlEscaped(), GrinmarkTheme::RelaxedParse) << '\n';
    return 0;
}
