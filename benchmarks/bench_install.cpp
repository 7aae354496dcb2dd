// Theme installation from archives: time and peak memory for a large theme in each
// container, and how soon a zip bomb whose headers lie is refused.
//   bench_install [pictures] [kilobytes per picture]
#include "archivefixture.h"

#include <grinmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

// Builds the same theme in four containers, installs each into a private data directory and prints
// a row of size, time and rates, then times how an archive with a false size is turned down. The
// JSON descriptions built in main go to makeArchive, the resulting path goes to
// Grinmark::installTheme, and the list of names it returns decides success. The data directory is
// set before a Grinmark exists and emptied before each install, so every row starts from nothing.
static long peakKilobytes()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int pictures = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 9000;
    const int kilobytes = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 24;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    QCoreApplication::addLibraryPath(QStringLiteral(GRINMARK_BUILD_PLUGIN_DIR));

    const QByteArray entries = R"([{"name": "Bench/emoticons.xml", "data": "<messaging-emoticon-map/>"},
        {"name": "Bench/p%d.png", "random": )" + QByteArray::number(kilobytes * 1024) + R"(, "count": )"
        + QByteArray::number(pictures) + "}]";
    // Uncompressed size of the pictures, the base of the MiB/s column for all containers: 9000
    // pictures of 24 KiB give 210.9.
    const double megabytes = double(pictures) * kilobytes / 1024;
    std::printf("%d pictures of %d KiB, %.0f MiB\n%-10s %9s %9s %10s %9s\n", pictures, kilobytes, megabytes,
                "archive", "size MiB", "ms", "MiB/s", "entries/s");
    for (const char *format : {"tar", "tar.gz", "tar.zst", "zip"}) {
        const QString path = dir.filePath(QStringLiteral("theme.") + QLatin1String(format));
        const QString error = makeArchive(path, R"({"format": ")" + QByteArray(format) + R"(", "entries": )" + entries + "}");
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        QDir(dir.filePath(QStringLiteral("data"))).removeRecursively();
        Grinmark manager;
        QElapsedTimer timer;
        timer.start();
        // Anything but exactly this one name ends the run.
        if (manager.installTheme(path) != QStringList{QStringLiteral("Bench")})
            return 1;
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // One more entry than pictures, for emoticons.xml.
        std::printf("%-10s %9.1f %9.0f %10.0f %9.0f\n", format, double(QFileInfo(path).size()) / (1 << 20), ms,
                    megabytes * 1000 / ms, (pictures + 1) * 1000 / ms);
        QFile::remove(path);
    }

    // headers that claim a kilobyte for a gigabyte of zeros: stopped by counting
    const QString bomb = dir.filePath(QStringLiteral("bomb.zip"));
    if (!makeArchive(bomb, R"({"format": "zip", "entries": [{"name": "Bench/emoticons.xml", "data": "x"},
            {"name": "Bench/zeros.png", "zeros": 1073741824, "claim": 1024}]})").isEmpty())
        return 1;
    Grinmark manager;
    QElapsedTimer timer;
    timer.start();
    // An empty list of installed themes counts as the refusal, and only that gives exit status 0.
    const bool refused = manager.installTheme(bomb).isEmpty();
    std::printf("zip bomb of 1 GiB in %.1f MiB: %s in %.0f ms\n", double(QFileInfo(bomb).size()) / (1 << 20),
                refused ? "refused" : "INSTALLED", double(timer.nsecsElapsed()) / 1e6);
    // The peak covers the whole life of the process, so it includes the four installs before the
    // bomb as well.
    std::printf("peak resident memory %ld KiB\n", peakKilobytes());
    return refused ? 0 : 1;
}
