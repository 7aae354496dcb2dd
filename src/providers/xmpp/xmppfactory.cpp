/*
 * Builds the plug-in's factory, which registers the XMPP provider and carries the JSON metadata.
 */
#include "xmppemoticons.h"

#include <vxpluginfactory.h>

VX_PLUGIN_FACTORY_WITH_JSON(facetpack_xmpp_factory, "facetpack_xmpp.json", registerPlugin<XmppEmoticons>();)

#include "xmppfactory.moc"
