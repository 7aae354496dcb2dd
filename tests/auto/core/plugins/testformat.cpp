// A provider of a made-up line format, "text picture" per line, built into several
// plug-ins that differ only in their metadata. Each marks the map with its own name,
// so that a test can tell which plug-in loaded a theme.
#include <grinmarkprovider.h>
#include <vxpluginfactory.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

class TestFormatEmoticons : public GrinmarkProvider
{
    Q_OBJECT
public:
    TestFormatEmoticons(QObject *parent, const QVariantList &)
        : GrinmarkProvider(parent)
    {
        // lets a test count how often each plug-in was asked for a provider
        const char *key = "created " TEST_FORMAT_NAME;
        QCoreApplication::instance()->setProperty(key, QCoreApplication::instance()->property(key).toInt() + 1);
    }

    bool loadTheme(const QString &path) override
    {
        setThemePath(path);
        addMapItem(QStringLiteral("plugin"), {QStringLiteral(TEST_FORMAT_NAME)});
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        while (!file.atEnd()) {
            const QStringList words = QString::fromUtf8(file.readLine()).trimmed().split(QLatin1Char(' '));
            if (words.size() != 2)
                continue;
            const QString picture = themePath() + QLatin1Char('/') + words.at(1);
            addIndexItem(picture, {words.at(0)});
            addMapItem(picture, {words.at(0)});
        }
        return true;
    }
    bool removeEmoticon(const QString &) override { return false; }
    bool addEmoticon(const QString &, const QString &, AddEmoticonOption) override { return false; }
    void saveTheme() override {}
    void newTheme() override {}
};

// Something that a factory may make but that is no provider.
class NotAProvider : public QObject
{
    Q_OBJECT
public:
    NotAProvider(QObject *parent, const QVariantList &)
        : QObject(parent)
    {
    }
};

VX_PLUGIN_FACTORY_WITH_JSON(testformat_factory, TEST_FORMAT_JSON, registerPlugin<TestFormatEmoticons>();
                            registerPlugin<NotAProvider>(QStringLiteral("other"));)

#include "testformat.moc"
