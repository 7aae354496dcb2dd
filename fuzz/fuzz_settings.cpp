// The user's settings file from the input. Reading never fails; storing one
// setting keeps every other entry, and every line it does not touch, byte for byte.
#include "fuzzsetup.h"

#include <vxconfiggroup.h>
#include <vxsharedconfig.h>

#include <QMap>

using Entries = QMap<QString, QMap<QString, QString>>;

static Entries entries(const VxSharedConfig::Ptr &config)
{
    Entries all;
    for (const QString &name : config->groupList()) {
        const VxConfigGroup group = config->group(name);
        for (const QString &key : group.keyList())
            all[name][key] = group.readEntry(key, QString());
    }
    return all;
}

static QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzzHome().filePath(QStringLiteral("config/vxglobals"));
    const QByteArray original(reinterpret_cast<const char *>(data), int(size));
    writeBytes(path, original);

    VxSharedConfig::Ptr config = VxSharedConfig::openConfig(QStringLiteral("vxglobals"), VxSharedConfig::SimpleConfig);
    Entries expected = entries(config);
    config->group(QStringLiteral("Emoticons")).writeEntry(QStringLiteral("emoticonsTheme"), QStringLiteral("Fuzzed"));
    fuzzCheck(config->sync(), "the write succeeds");
    expected[QStringLiteral("Emoticons")][QStringLiteral("emoticonsTheme")] = QStringLiteral("Fuzzed");

    const VxSharedConfig::Ptr reread = VxSharedConfig::openConfig(QStringLiteral("vxglobals"), VxSharedConfig::SimpleConfig);
    fuzzCheck(entries(reread) == expected, "every other entry stays, the new one reads back");

    // The lines that cannot be the changed key's keep their bytes and their order;
    // the write may only add lines between them. A last line without an ending may
    // get the CRLF file's "\r" before the "\n" that a line after it brings.
    const QList<QByteArray> after = readBytes(path).split('\n');
    const QList<QByteArray> before = original.split('\n');
    const bool crlf = before.first().endsWith('\r');
    int at = 0;
    for (int i = 0; i < before.size(); ++i) {
        const QByteArray &line = before.at(i);
        if (line.contains("emoticonsTheme"))
            continue;
        const bool unterminated = i == before.size() - 1 && !line.isEmpty();
        const auto same = [&](const QByteArray &written) {
            return written == line || (unterminated && crlf && written == line + '\r');
        };
        while (at < after.size() && !same(after.at(at)))
            ++at;
        fuzzCheck(at < after.size(), "an untouched line stays as it was");
        ++at;
    }
    return 0;
}
