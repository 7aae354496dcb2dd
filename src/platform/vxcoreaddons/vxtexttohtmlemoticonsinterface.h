#ifndef VXTEXTTOHTMLEMOTICONSINTERFACE_H
#define VXTEXTTOHTMLEMOTICONSINTERFACE_H

#include "vxcoreaddons_export.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>

// The plug-in identifier that VxTextToHTML expects of an emoticon plug-in.
#define VxTextToHTMLEmoticonsInterface_iid "org.grinmark.VxTextToHTMLEmoticons"

/*
 * What an emoticon plug-in lends to VxTextToHTML. The plug-in's root object holds a
 * pointer to one in its property "VxTextToHTMLEmoticons"; the plug-in keeps ownership.
 */
class VXCOREADDONS_EXPORT VxTextToHTMLEmoticonsInterface
{
public:
    virtual ~VxTextToHTMLEmoticonsInterface();

    // text is HTML; exclude holds emoticons in their HTML-escaped form ("&gt;:(").
    // Without strictParse the user's parse mode applies.
    virtual QString parseEmoticons(const QString &text, bool strictParse = false,
                                   const QStringList &exclude = QStringList()) = 0;
};

Q_DECLARE_METATYPE(VxTextToHTMLEmoticonsInterface *)

#endif
