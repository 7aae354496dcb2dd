/*
 * Turns a picture name from a theme file into a full path: the name is checked as text, then
 * looked up as it stands and with each suffix.
 */
#include "themepicture.h"

#include <grinmarkpaths_p.h>

#include <QDir>
#include <QRegularExpression>

namespace GrinmarkShared {

static bool staysInTheme(const QString &file)
{
    if (file.isEmpty() || QDir::isAbsolutePath(file) || file.startsWith(QLatin1Char('\\')))
        return false;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // Only a whole component ".." is refused: "a..b.png" passes, "x/../../y.png" does not, nor
    // does the same with backslashes.
    return !file.split(separators).contains(QStringLiteral(".."));
}

QString findThemePicture(const QString &themeName, const QString &file, const QStringList &suffixes)
{
    if (!staysInTheme(file))
        return QString();
    const QString relative = QLatin1String("emoticons/") + themeName + QLatin1Char('/') + file;
    QString path = GrinmarkPaths::locate(relative);
    for (auto suffix = suffixes.cbegin(); path.isEmpty() && suffix != suffixes.cend(); ++suffix)
        path = GrinmarkPaths::locate(relative + QLatin1Char('.') + *suffix);
    return path;
}

}
