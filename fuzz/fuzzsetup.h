#ifndef FUZZSETUP_H
#define FUZZSETUP_H

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

// Each target runs in a private temporary home, with its own XDG directories, so
// that nothing it writes lands outside it; logging is off, since every odd input
// would otherwise print.
inline QTemporaryDir &fuzzHome()
{
    static QTemporaryDir home;
    return home;
}

inline void fuzzSetUp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    const QByteArray root = QFile::encodeName(fuzzHome().path());
    for (const char *dir : {"data", "datadirs", "config", "configdirs"})
        QDir().mkpath(fuzzHome().filePath(QString::fromLatin1(dir)));
    qputenv("HOME", root);
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_DATA_DIRS", root + "/datadirs");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CONFIG_DIRS", root + "/configdirs");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*=false");
    // no session bus: the settings object must not reach a real one
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    static QCoreApplication app(argc, argv);
}

inline void fuzzCheck(bool condition, const char *what)
{
    if (!condition) {
        qFatal("property failed: %s", what);
    }
}

inline void writeBytes(const QString &path, const QByteArray &data)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(data);
}

#endif
