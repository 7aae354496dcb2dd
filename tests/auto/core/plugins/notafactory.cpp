// A plug-in in the providers' namespace, described as one, whose root object is no
// factory: it declares another interface.
#include <QObject>
#include <QtPlugin>

class NotAFactory : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.example.NotAFactory" FILE "notafactory.json")
};

#include "notafactory.moc"
