/*
 * Defines the logging category of the Ormel provider, with debug output off by default.
 */
#include "ormel_debug.h"

Q_LOGGING_CATEGORY(GRINMARK_PLUGIN_ORMEL, "grinmark.plugin.ormel", QtWarningMsg)
