#include "grinmarkintegrationplugin.h"

#include <QVariant>

GrinmarkIntegrationPlugin::GrinmarkIntegrationPlugin()
{
    // Under the name that the converter converts the property to; registering twice
    // is harmless, so a second root object in the process needs no check.
    qRegisterMetaType<VxTextToHTMLEmoticonsInterface *>("VxTextToHTMLEmoticonsInterface*");
    setProperty("VxTextToHTMLEmoticons",
                QVariant::fromValue<VxTextToHTMLEmoticonsInterface *>(&mTextToHTMLEmoticons));
}
