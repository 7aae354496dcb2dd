/*
 * Declares the logging category that the XMPP provider hands to its base class and uses for its
 * own debug lines.
 */
#ifndef XMPP_DEBUG_H
#define XMPP_DEBUG_H

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(GRINMARK_PLUGIN_XMPP)

#endif
