#ifndef VXTEXTTOHTMLEMOTICONS_H
#define VXTEXTTOHTMLEMOTICONS_H

#include <vxtexttohtmlemoticonsinterface.h>

// Parses with the user's current theme, through one manager per process.
class VxTextToHTMLEmoticons : public VxTextToHTMLEmoticonsInterface
{
public:
    QString parseEmoticons(const QString &text, bool strictParse = false,
                           const QStringList &exclude = QStringList()) override;
};

#endif
