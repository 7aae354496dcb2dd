#ifndef GRINMARK_SAVEFILE_H
#define GRINMARK_SAVEFILE_H

#include <QtCore/QString>

class QByteArray;

namespace GrinmarkShared {

// Replaces the file at path with data, or leaves the old file as it was.
// On failure returns false and, when errorString is given, tells why.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *errorString = nullptr);

}

#endif
