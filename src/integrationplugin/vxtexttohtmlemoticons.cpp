#include "vxtexttohtmlemoticons.h"

#include <grinmark.h>

#include <QGlobalStatic>

// Created by the first parse, not when the library is loaded; it keeps the theme
// cache and the watch on the theme file for the rest of the process.
Q_GLOBAL_STATIC(Grinmark, sEmoticons)

QString VxTextToHTMLEmoticons::parseEmoticons(const QString &text, bool strictParse, const QStringList &exclude)
{
    // Checked in every build: past this point there is no manager to call.
    if (sEmoticons.isDestroyed())
        qFatal("The global static was used after being destroyed");
    const GrinmarkTheme::ParseMode mode = strictParse ? GrinmarkTheme::StrictParse : GrinmarkTheme::DefaultParse;
    return sEmoticons->theme().parseEmoticons(text, mode, exclude);
}
