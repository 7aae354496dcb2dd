/*
 * Defines the logging category for service lookup, with debug output off by default.
 */
#include "vxservice_debug.h"

Q_LOGGING_CATEGORY(VXSERVICE, "vx.service", QtWarningMsg)
