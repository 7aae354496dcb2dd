/*
 * Registers PidginEmoticons with the plugin factory, using facetpack_pidgin.json as metadata.
 */
#include "pidginemoticons.h"

#include <vxpluginfactory.h>

VX_PLUGIN_FACTORY_WITH_JSON(facetpack_pidgin_factory, "facetpack_pidgin.json", registerPlugin<PidginEmoticons>();)

#include "pidginfactory.moc"
