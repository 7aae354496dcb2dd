#ifndef GRINMARKPLUGINS_P_H
#define GRINMARKPLUGINS_P_H

#include <QString>

// How provider plug-ins are found and described: one place for the names that
// the manager, the installer and the tools share.
namespace GrinmarkPlugins {

// below every plug-in path
inline QString pluginNamespace() { return QStringLiteral("zorvel/emoticonsthemes"); }
// of the providers described by a service file
inline QString serviceType() { return QStringLiteral("Grinmark"); }
// metadata: the theme file that the provider reads, and its rank (highest first)
inline QString fileNameKey() { return QStringLiteral("X-ORMEL-EmoticonsFileName"); }
inline QString priorityKey() { return QStringLiteral("X-ORMEL-Priority"); }

}

#endif
