#ifndef GRINMARKINTERNAL_P_H
#define GRINMARKINTERNAL_P_H

#include "grinmark_export.h"
#include "grinmarktheme.h"

// For the programs built with the library: the outcome that the public
// operations, declared as they are, cannot return. Not installed.
namespace GrinmarkInternal {

// Grinmark::setTheme and setParseMode: false when the setting could not be stored.
GRINMARK_EXPORT bool setTheme(const QString &name);
GRINMARK_EXPORT bool setParseMode(GrinmarkTheme::ParseMode mode);
// GrinmarkTheme::save: false when the provider reported that it could not write.
GRINMARK_EXPORT bool save(GrinmarkTheme &theme);

}

#endif
