// One provider's theme file from the input. Loading never fails hard; after adding
// and removing an emoticon and saving, loading the saved file gives the same map.
// Built once per provider plug-in (FUZZ_PLUGIN, FUZZ_FILE_NAME).
#include "fuzzsetup.h"

#include "savefile.h"

#include <grinmarkprovider.h>
#include <vxpluginfactory.h>

#include <QDebug>
#include <QImage>
#include <QPluginLoader>

#include <algorithm>

static VxPluginFactory *factory()
{
    static VxPluginFactory *instance = [] {
        QPluginLoader loader(QStringLiteral(FUZZ_PLUGIN));
        VxPluginFactory *f = qobject_cast<VxPluginFactory *>(loader.instance());
        if (!f)
            qFatal("cannot load %s: %s", FUZZ_PLUGIN, qPrintable(loader.errorString()));
        return f;
    }();
    return instance;
}

static QString themeDir()
{
    return fuzzHome().filePath(QStringLiteral("data/emoticons/Fuzz"));
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzSetUp();
    QDir().mkpath(themeDir());
    // pictures that theme files may name
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    for (const char *name : {"a.png", "b.png", "c.png", "smile.png", "added.png"})
        picture.save(themeDir() + QLatin1Char('/') + QLatin1String(name));
    factory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString file = themeDir() + QStringLiteral("/" FUZZ_FILE_NAME);
    QFile::remove(file);
    writeBytes(file, QByteArray(reinterpret_cast<const char *>(data), int(size)));

    QScopedPointer<GrinmarkProvider> edited(factory()->create<GrinmarkProvider>());
    edited->setPreferredEmoticonSize(QSize(4, 4));
    if (!edited->loadTheme(file))
        return 0;
    edited->addEmoticon(themeDir() + QStringLiteral("/added.png"), QStringLiteral(":fz :fz2"));
    QStringList pictures = edited->emoticonsMap().keys();
    std::sort(pictures.begin(), pictures.end());
    bool removed = false;
    // an emoticon is named by its texts: only texts that one picture has name one
    const QHash<QString, QStringList> before = edited->emoticonsMap();
    if (!pictures.isEmpty()
        && std::count(before.cbegin(), before.cend(), before.value(pictures.first())) == 1)
        removed = edited->removeEmoticon(before.value(pictures.first()).join(QLatin1Char(' ')));
    QHash<QString, QStringList> map = edited->emoticonsMap();
    edited->saveTheme();
    // a provider may refuse to save what it could not read without loss: then the file stays
    if (!edited->property(GrinmarkShared::s_saveErrorProperty).toString().isEmpty()) {
        QFile saved(file);
        fuzzCheck(saved.open(QIODevice::ReadOnly)
                      && saved.readAll() == QByteArray(reinterpret_cast<const char *>(data), int(size)),
                  "a refused save leaves the file as it was");
        return 0;
    }

    QScopedPointer<GrinmarkProvider> reloaded(factory()->create<GrinmarkProvider>());
    reloaded->setPreferredEmoticonSize(QSize(4, 4));
    fuzzCheck(reloaded->loadTheme(file), "the saved file loads");
    QHash<QString, QStringList> got = reloaded->emoticonsMap();
    // The map keeps a removed picture until the next load, and a picture listed on
    // several lines keeps the others: what the reload shows of it is not known here.
    if (FUZZ_REMOVAL_KEEPS_MAP && removed) {
        map.remove(pictures.first());
        got.remove(pictures.first());
    }
    if (got != map) {
        QString text;
        QDebug(&text) << "expected" << map << "got" << got;
        qFatal("property failed: the map survives a save: %s", qPrintable(text));
    }
    return 0;
}
