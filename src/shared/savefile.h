#ifndef GRINMARK_SAVEFILE_H
#define GRINMARK_SAVEFILE_H

#include <QtCore/QLoggingCategory>
#include <QtCore/QString>

class QByteArray;

namespace GrinmarkShared {

// Replaces the file at path with data, or leaves the old file as it was.
// On failure returns false and, when errorString is given, tells why.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *errorString = nullptr);

// The same for a file of a theme, whose directory is the one that holds path. Themes
// come from archives and strangers, so a link planted in one ("emoticons.xml" ->
// ~/.bashrc) must not make a save write elsewhere: refuses a file that is a symbolic
// link leading out of the theme's directory, and a theme directory that is itself a
// link leading out of the directory that holds it.
bool writeThemeFile(const QString &path, const QByteArray &data, QString *errorString = nullptr);

// Whether files may be written into the theme directory dir: false, telling why, for
// a directory that is a symbolic link leading out of the directory that holds it.
bool isWritableThemeDirectory(const QString &dir, QString *reason = nullptr);

// Copies a picture into the theme directory through copy (the provider's
// copyEmoticon) when asked, but never into a directory that a save would refuse: the
// picture would be left outside the theme. False, with the warning in the provider's
// category, when that fails.
template<typename Copy>
bool copyIntoThemeIfAsked(bool asked, const QString &themePath, const QLoggingCategory &(*category)(), Copy copy)
{
    if (!asked)
        return true;
    QString reason;
    if (!isWritableThemeDirectory(themePath, &reason)) {
        qCWarning(category) << "There was a problem copying the emoticon" << reason;
        return false;
    }
    if (!copy()) {
        qCWarning(category) << "There was a problem copying the emoticon";
        return false;
    }
    return true;
}

// saveTheme() returns nothing: a provider leaves the reason of a failed save in
// this dynamic property (empty after a success), where the library reads it.
constexpr char s_saveErrorProperty[] = "_grinmark_saveError";

}

#endif
