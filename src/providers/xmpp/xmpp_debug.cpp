/*
 * Defines the XMPP plug-in's logging category, which lets warnings through and drops debug lines
 * until a logging rule enables them.
 */
#include "xmpp_debug.h"

Q_LOGGING_CATEGORY(GRINMARK_PLUGIN_XMPP, "grinmark.plugin.xmpp", QtWarningMsg)
