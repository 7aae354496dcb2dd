/*
 * Defines the logging category of the Pidgin provider, with debug output off by default.
 */
#include "pidgin_debug.h"

Q_LOGGING_CATEGORY(GRINMARK_PLUGIN_PIDGIN, "grinmark.plugin.pidgin", QtWarningMsg)
