#include "vxcoreaddons_debug.h"

// Messages below warning level stay off unless logging rules enable them.
Q_LOGGING_CATEGORY(VXCOREADDONS, "vx.coreaddons", QtWarningMsg)
