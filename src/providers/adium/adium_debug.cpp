/*
 * Defines the logging category of the Adium provider, with debug output off by default.
 */
#include "adium_debug.h"

Q_LOGGING_CATEGORY(GRINMARK_PLUGIN_ADIUM, "grinmark.plugin.adium", QtWarningMsg)
