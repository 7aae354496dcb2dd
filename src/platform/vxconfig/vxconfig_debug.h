/*
 * Lets the config sources share one log category for their messages.
 */
#ifndef VXCONFIG_DEBUG_H
#define VXCONFIG_DEBUG_H

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(VXCONFIG)

#endif
