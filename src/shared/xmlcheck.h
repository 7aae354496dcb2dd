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

struct XmlProblem
{
    // true: not XML that can be read to its end (text, line and column tell where);
    // false: well-formed as far as read, but refused for its size, depth or entities
    bool malformed = false;
    QString text;
    qint64 line = 0;
    qint64 column = 0;
};

// Reads a whole XML theme file from an open device, refusing one that is too large,
// nests too deep, declares entities (a DOCTYPE without any stays allowed) or cannot
// be read to its end. Whatever this reader cannot read, the DOM parser must not get
// either: it is more lenient, and would meet what the check never saw.
// On refusal returns false and fills problem.
bool readCheckedXml(QIODevice *device, QByteArray *data, XmlProblem *problem);

}

#endif
