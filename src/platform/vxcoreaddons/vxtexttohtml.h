#ifndef VXTEXTTOHTML_H
#define VXTEXTTOHTML_H

#include "vxcoreaddons_export.h"

#include <QtCore/QFlags>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace VxTextToHTML {

enum Option {
    NoOptions = 0x0,
    // Emoticons become pictures, through the emoticon plug-in when one is installed.
    ReplaceEmoticons = 0x1,
    // With ReplaceEmoticons: only emoticons set off by blanks or line ends, whatever
    // the user's parse mode.
    StrictEmoticons = 0x2,
};
Q_DECLARE_FLAGS(Options, Option)

/*
 * Plain text as HTML: characters escaped, line breaks as "<br>", and runs of blanks
 * (a tab counts as four) kept visible with "&nbsp;". exclude lists emoticons, as plain
 * text, that stay text. The emoticon plug-in is looked for once, on the first call
 * that asks for emoticons, as vxtexttohtml/grinmarkintegrationplugin below the library
 * paths; calls that ask for emoticons belong on one thread.
 */
VXCOREADDONS_EXPORT QString convertToHtml(const QString &plainText, Options options = NoOptions,
                                          const QStringList &exclude = QStringList());

}

Q_DECLARE_OPERATORS_FOR_FLAGS(VxTextToHTML::Options)

#endif
