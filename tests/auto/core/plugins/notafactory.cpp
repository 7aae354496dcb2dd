// A plug-in in the providers' namespace whose root object is no factory.
#include <QObject>
#include <QtPlugin>

class NotAFactory : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.grinmark.VxPluginFactory" FILE "notafactory.json")
};

#include "notafactory.moc"
