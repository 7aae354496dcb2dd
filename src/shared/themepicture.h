#ifndef GRINMARK_THEMEPICTURE_H
#define GRINMARK_THEMEPICTURE_H

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace GrinmarkShared {

// The full path of a picture that a theme file names, looked up by the theme's name
// below "emoticons/" in the data directories, the user's first; with each of
// suffixes appended after a dot, in turn, when file itself is not there. Empty when
// nothing is found, and for a name that would reach outside the theme's directory.
QString findThemePicture(const QString &themeName, const QString &file, const QStringList &suffixes = QStringList());

}

#endif
