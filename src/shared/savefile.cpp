#include "savefile.h"

#include <QByteArray>
#include <QFileInfo>
#include <QSaveFile>

namespace GrinmarkShared {

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *errorString)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (errorString)
            *errorString = file.errorString();
        return false;
    }
    // QSaveFile::commit() alone reports success after a short write or a flush that
    // hit a full disk, and would then replace the old file with a truncated one.
    const qint64 written = file.write(data);
    if (written != data.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        if (errorString)
            *errorString = file.errorString();
        file.cancelWriting();
        file.commit();
        return false;
    }
    if (!file.commit()) {
        if (errorString)
            *errorString = file.errorString();
        return false;
    }
    return true;
}

// The file that writing path replaces: QSaveFile follows a link at the target, and a
// dangling one too, so this resolves link by link rather than canonically.
static QString writtenFile(const QString &path)
{
    QFileInfo info(path);
    for (int hops = 0; info.isSymLink(); ++hops) {
        if (hops == 40)
            return QString();
        info.setFile(info.symLinkTarget());
    }
    return info.absoluteFilePath();
}

static bool isWithin(const QString &path, const QString &dir)
{
    return !path.isEmpty() && (path == dir || path.startsWith(dir + QLatin1Char('/')));
}

static bool refuse(QString *errorString, const QString &reason)
{
    if (errorString)
        *errorString = reason;
    return false;
}

bool isWritableThemeDirectory(const QString &dir, QString *reason)
{
    const QFileInfo info(dir);
    // a link from one theme to its neighbour, as a packager may make, stays allowed
    if (info.isSymLink()
        && QFileInfo(info.canonicalFilePath()).absolutePath() != QFileInfo(info.absolutePath()).canonicalFilePath())
        return refuse(reason, QStringLiteral("the theme's directory is a symbolic link that leads out of its parent"));
    return true;
}

bool writeThemeFile(const QString &path, const QByteArray &data, QString *errorString)
{
    const QFileInfo file(path);
    if (!isWritableThemeDirectory(file.absolutePath(), errorString))
        return false;
    const QString themeDir = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (file.isSymLink() && !isWithin(QFileInfo(QFileInfo(writtenFile(path)).absolutePath()).canonicalFilePath(), themeDir))
        return refuse(errorString, QStringLiteral("the file is a symbolic link that leads out of the theme's directory"));
    return writeFileAtomically(path, data, errorString);
}

}
