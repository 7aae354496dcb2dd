// A factory that makes an object of the right class name but of another class: the
// plug-in was built against a copy of the provider base of its own, so the object's
// meta-object is not the library's and the manager must refuse it.
#include <vxpluginfactory.h>

#include <QCoreApplication>
#include <QVariantList>

class GrinmarkProvider : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
};

class WrongTypeEmoticons : public GrinmarkProvider
{
    Q_OBJECT
public:
    WrongTypeEmoticons(QObject *parent, const QVariantList &)
        : GrinmarkProvider(parent)
    {
        QCoreApplication::instance()->setProperty("wrong type alive",
                                                  QCoreApplication::instance()->property("wrong type alive").toInt() + 1);
    }
    ~WrongTypeEmoticons() override
    {
        QCoreApplication::instance()->setProperty("wrong type alive",
                                                  QCoreApplication::instance()->property("wrong type alive").toInt() - 1);
    }
};

VX_PLUGIN_FACTORY_WITH_JSON(wrongtype_factory, "wrongtype.json", registerPlugin<WrongTypeEmoticons>();)

#include "wrongtype.moc"
