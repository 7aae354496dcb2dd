/*
 * Defines the library's log category, with debug and info messages off by default.
 */
#include "grinmark_debug.h"

Q_LOGGING_CATEGORY(GRINMARK_CORE, "grinmark.core", QtWarningMsg)
