/*
 * Registers AdiumEmoticons with the plugin factory, using facetpack_adium.json as metadata.
 */
#include "adiumemoticons.h"

#include <vxpluginfactory.h>

VX_PLUGIN_FACTORY_WITH_JSON(facetpack_adium_factory, "facetpack_adium.json", registerPlugin<AdiumEmoticons>();)

#include "adiumfactory.moc"
