#ifndef GRINMARKPATHS_P_H
#define GRINMARKPATHS_P_H

#include "grinmark_export.h"

#include <QStandardPaths>
#include <QString>
#include <QStringList>

// Where themes are looked up: the generic data directories that XDG names, then
// the one this copy of the library was installed with, so that an installed copy
// finds its own themes wherever its prefix is. Exported for the providers.
namespace GrinmarkPaths {

GRINMARK_EXPORT QStringList dataDirs();
// The first file (or directory) at relative below the data directories; empty when none.
GRINMARK_EXPORT QString locate(const QString &relative,
                               QStandardPaths::LocateOptions options = QStandardPaths::LocateFile);
GRINMARK_EXPORT QStringList locateAll(const QString &relative,
                                      QStandardPaths::LocateOptions options = QStandardPaths::LocateFile);

}

#endif
