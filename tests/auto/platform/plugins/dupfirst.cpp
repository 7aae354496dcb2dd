/*
 * Builds a test plug-in whose factory registers no class and takes its metadata from
 * dupfirst.json.
 */
#include "vxpluginfactory.h"

VX_PLUGIN_FACTORY_WITH_JSON(vxtest_dup_first_factory, "dupfirst.json", )

#include "dupfirst.moc"
