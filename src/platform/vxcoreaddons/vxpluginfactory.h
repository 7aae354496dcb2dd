#ifndef VXPLUGINFACTORY_H
#define VXPLUGINFACTORY_H

#include "vxcoreaddons_export.h"

#include <QtCore/QObject>
#include <QtCore/QScopedPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>

class QWidget;
class VxPluginFactory;
class VxPluginFactoryPrivate;

#define VxPluginFactory_iid "org.grinmark.VxPluginFactory"

// Declared ahead of the class so that the class itself can list the interface: then
// qobject_cast<VxPluginFactory *>() works for every subclass, with or without Q_INTERFACES.
Q_DECLARE_INTERFACE(VxPluginFactory, VxPluginFactory_iid)

/*
 * The root object of a plug-in: it knows the classes the plug-in provides and makes
 * instances of them on request. Declare one with VX_PLUGIN_FACTORY_WITH_JSON.
 */
class VXCOREADDONS_EXPORT VxPluginFactory : public QObject
{
    Q_OBJECT
    Q_INTERFACES(VxPluginFactory)
public:
    using CreateInstanceFunction = QObject *(*)(QWidget *parentWidget, QObject *parent,
                                                const QVariantList &args);

    explicit VxPluginFactory(QObject *parent = nullptr);
    ~VxPluginFactory() override;

    /*
     * Makes an object of a class registered under keyword that is, or inherits, the class
     * named iface; nullptr when there is none. The caller owns the object unless parent does.
     */
    virtual QObject *create(const char *iface, QWidget *parentWidget, QObject *parent,
                            const QVariantList &args, const QString &keyword);

    template<class T>
    T *create(QObject *parent = nullptr, const QVariantList &args = QVariantList())
    {
        QObject *object = create(T::staticMetaObject.className(), nullptr, parent, args, QString());
        // The name matched, but a class compiled into the plug-in as well as into the
        // caller has two meta-objects: refuse it rather than hand out a wrong type.
        T *typed = qobject_cast<T *>(object);
        if (object && !typed)
            delete object;
        return typed;
    }

    void registerPlugin(const QString &keyword, const QMetaObject *metaObject,
                        CreateInstanceFunction instanceFunction);

    // T needs a constructor T(QObject *parent, const QVariantList &args).
    template<class T>
    void registerPlugin(const QString &keyword = QString())
    {
        registerPlugin(keyword, &T::staticMetaObject, &createInstance<T>);
    }

private:
    template<class T>
    static QObject *createInstance(QWidget *parentWidget, QObject *parent, const QVariantList &args)
    {
        Q_UNUSED(parentWidget)
        return new T(parent, args);
    }

    Q_DISABLE_COPY(VxPluginFactory)
    const QScopedPointer<VxPluginFactoryPrivate> d;
};

/*
 * Declares the plug-in's root class name, embeds jsonFile as its metadata and runs
 * pluginRegistrations (e.g. registerPlugin<MyClass>();) in its constructor. The source
 * file using it must end with #include "<file>.moc". AUTOMOC warns about such a file
 * unless it also has a Q_OBJECT class or the macro is in the target's AUTOMOC_MACRO_NAMES.
 */
#define VX_PLUGIN_FACTORY_WITH_JSON(name, jsonFile, pluginRegistrations) \
    class name : public VxPluginFactory \
    { \
        Q_OBJECT \
        Q_INTERFACES(VxPluginFactory) \
        Q_PLUGIN_METADATA(IID VxPluginFactory_iid FILE jsonFile) \
    public: \
        explicit name() \
        { \
            pluginRegistrations \
        } \
    };

#endif
