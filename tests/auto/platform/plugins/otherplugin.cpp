#include <QObject>

// A Qt plug-in of some other interface, which the plug-in search must pass over.
class OtherRoot : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.grinmark.test.Other")
};

#include "otherplugin.moc"
