/*
 * Defines the log category; by default it shows warnings and worse.
 */
#include "vxarchive_debug.h"

Q_LOGGING_CATEGORY(VXARCHIVE, "vx.archive", QtWarningMsg)
