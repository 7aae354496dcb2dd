// A library in the emoticon plug-in's place that is not the emoticon plug-in: its
// identifier is FAKE_IID and its property holds no interface.
#include <QObject>
#include <QVariant>

#include <cstdio>

class FakeEmoticonsPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID FAKE_IID)
public:
    FakeEmoticonsPlugin()
    {
        std::fputs("fake plug-in started\n", stderr);
        setProperty("VxTextToHTMLEmoticons", QStringLiteral("no interface"));
    }
};

#include "fakeemoticonsplugin.moc"
