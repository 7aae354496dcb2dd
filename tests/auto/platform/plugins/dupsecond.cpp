/*
 * Builds a test plug-in whose factory registers no class and takes its metadata from
 * dupsecond.json.
 */
#include "vxpluginfactory.h"

VX_PLUGIN_FACTORY_WITH_JSON(vxtest_dup_second_factory, "dupsecond.json", )

#include "dupsecond.moc"
