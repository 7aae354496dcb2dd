#ifndef GRINMARKINTERNAL_P_H
#define GRINMARKINTERNAL_P_H

#include "grinmark_export.h"
#include "grinmarktheme.h"

#include <functional>

class Grinmark;

// For the programs built with the library: the outcome that the public
// operations, declared as they are, cannot return. Not installed.
namespace GrinmarkInternal {

// Grinmark::setTheme and setParseMode: false when the setting could not be stored.
GRINMARK_EXPORT bool setTheme(const QString &name);
GRINMARK_EXPORT bool setParseMode(GrinmarkTheme::ParseMode mode);
// GrinmarkTheme::save: false when the provider reported that it could not write.
GRINMARK_EXPORT bool save(GrinmarkTheme &theme);
// GrinmarkTheme::parseEmoticons, telling whether the result fit into a QString: when
// it would not, *result is the text unchanged, one warning is logged and false returned.
GRINMARK_EXPORT bool parseEmoticons(const GrinmarkTheme &theme, const QString &text, GrinmarkTheme::ParseMode mode,
                                    const QStringList &exclude, QString *result);
// Grinmark::installTheme, telling progress in archive entries done of a total that is 0
// while the archive is first read through.
GRINMARK_EXPORT QStringList installTheme(Grinmark &manager, const QString &archiveName,
                                         const std::function<void(int done, int total)> &progress);

}

#endif
