#ifndef GRINMARK_XMLCHECK_H
#define GRINMARK_XMLCHECK_H

#include <QtCore/QString>

class QByteArray;
class QIODevice;

namespace GrinmarkShared {

// Theme files come from archives off the internet, and the DOM parser neither
// limits nesting (deep files overflow its stack) nor entity expansion.
constexpr qint64 s_maxXmlFileSize = 8 * 1024 * 1024;
constexpr int s_maxXmlDepth = 64;

// Reads a whole XML theme file from an open device, refusing one that is too
// large, nests too deep or declares entities; a DOCTYPE without any stays allowed.
// On refusal returns false and says why in reason. Malformed XML is not refused
// here: the DOM parser reports it with its line and column.
bool readCheckedXml(QIODevice *device, QByteArray *data, QString *reason);

}

#endif
