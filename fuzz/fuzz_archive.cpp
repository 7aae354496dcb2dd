// An archive from the input, installed as a theme. Whatever it holds, nothing may
// appear outside the user's theme directory, and no link or special file anywhere.
#include "fuzzsetup.h"

#include <grinmark.h>

#include <QDirIterator>
#include <QFileInfo>

static const char *const s_names[] = {"t.zip", "t.tar", "t.tar.gz", "t.tar.bz2", "t.tar.xz", "t.jisp"};

// Every path below root that is not the theme directory's own or the fuzzing's set-up,
// and every entry that is neither a file nor a directory.
static QStringList strays(const QString &root, const QString &themes, const QString &input)
{
    const QStringList setUp = {QFileInfo(input).path(), root + QStringLiteral("/datadirs"),
                               root + QStringLiteral("/config"), root + QStringLiteral("/configdirs")};
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (info.isSymLink() || !(info.isFile() || info.isDir()))
            found << path;
        else if (path != input && !setUp.contains(path) && !path.startsWith(themes + QLatin1Char('/'))
                 && !themes.startsWith(path))
            found << path;
    }
    return found;
}

static Grinmark &manager()
{
    static Grinmark instance;
    return instance;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzSetUp();
    QCoreApplication::addLibraryPath(QStringLiteral(FUZZ_PLUGIN_PATH));
    manager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QString data_dir = fuzzHome().filePath(QStringLiteral("data"));
    const QString themes = data_dir + QStringLiteral("/emoticons");
    QDir(themes).removeRecursively();
    const QString input = fuzzHome().filePath(QStringLiteral("input/"))
        + QLatin1String(s_names[data[0] % (sizeof(s_names) / sizeof(*s_names))]);
    QDir(fuzzHome().filePath(QStringLiteral("input"))).removeRecursively();
    writeBytes(input, QByteArray(reinterpret_cast<const char *>(data + 1), int(size - 1)));

    manager().installTheme(input);
    const QStringList found = strays(fuzzHome().path(), themes, input);
    if (!found.isEmpty())
        qFatal("property failed: nothing appears outside the theme directory: %s", qPrintable(found.join(QLatin1Char(' '))));
    return 0;
}
