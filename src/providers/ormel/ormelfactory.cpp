/*
 * Registers OrmelEmoticons with the plugin factory, using facetpack_ormel.json as metadata.
 */
#include "ormelemoticons.h"

#include <vxpluginfactory.h>

VX_PLUGIN_FACTORY_WITH_JSON(facetpack_ormel_factory, "facetpack_ormel.json", registerPlugin<OrmelEmoticons>();)

#include "ormelfactory.moc"
