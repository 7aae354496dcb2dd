/*
 * Defines the log category "vx.config"; debug output is off by default.
 */
#include "vxconfig_debug.h"

Q_LOGGING_CATEGORY(VXCONFIG, "vx.config", QtWarningMsg)
