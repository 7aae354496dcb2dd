#ifndef PELLOWELEMENT_H
#define PELLOWELEMENT_H

#include <QString>

// The element that the bundled theme gives for an emoticon, written the way
// the theme's HTML holds it ("&gt;:(" for ">:(").
inline QString pellowElement(const QString &escaped, const QString &picture)
{
    return QStringLiteral("<img align=\"center\" title=\"%1\" alt=\"%1\" src=\"file://%2/emoticons/Pellow/%3\" "
                          "width=\"24\" height=\"24\" />")
        .arg(escaped, QStringLiteral(PELLOW_SHARE), picture);
}

#endif
