#include "vxpluginfactory.h"

// Declares the factory interface but its root object is a plain QObject.
class PlainRoot : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VxPluginFactory_iid FILE "plainplugin.json")
};

#include "plainplugin.moc"
