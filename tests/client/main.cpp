#include <grinmark.h>
#include <grinmarkprovider.h>
#include <grinmarktheme.h>
#include <vxsharedconfig.h>

#include <QCoreApplication>
#include <QTextStream>

class Provider : public GrinmarkProvider
{
public:
    Provider() { addIndexItem(QStringLiteral("/t/smile.png"), {QStringLiteral(":-)")}); }
    bool loadTheme(const QString &) override { return false; }
    bool removeEmoticon(const QString &) override { return false; }
    bool addEmoticon(const QString &, const QString &, AddEmoticonOption) override { return false; }
    void saveTheme() override {}
    void newTheme() override {}
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Provider provider;
    QTextStream(stdout) << GrinmarkTheme(&provider).parseEmoticons(QStringLiteral("hi :-)"), GrinmarkTheme::RelaxedParse)
                        << '\n';
    return VxSharedConfig::openConfig() ? 0 : 1;
}
