/*
 * Keeps a plug-in's registrations in a list and makes objects from them on request. Registering
 * appends a keyword, meta-object and creation function; creating walks the list in that order and
 * returns the first object made by an entry whose keyword and class both fit.
 */
#include "vxpluginfactory.h"
#include "vxcoreaddons_debug.h"

#include <QMetaObject>
#include <QVector>

namespace {

struct Plugin
{
    QString m_keyword;
    const QMetaObject *m_metaObject = nullptr;
    VxPluginFactory::CreateInstanceFunction m_create = nullptr;
};

}

class VxPluginFactoryPrivate
{
public:
    QVector<Plugin> m_plugins;
};

// Compares class names up the superclass chain, starting with the class itself, so the caller
// needs no meta-object. The loop ends after the root class, whose superclass is null.
static bool isOrInherits(const QMetaObject *metaObject, const char *className)
{
    for (; metaObject; metaObject = metaObject->superClass()) {
        if (qstrcmp(metaObject->className(), className) == 0)
            return true;
    }
    return false;
}

VxPluginFactory::VxPluginFactory(QObject *parent)
    : QObject(parent)
    , d(new VxPluginFactoryPrivate)
{
}

VxPluginFactory::~VxPluginFactory() = default;

QObject *VxPluginFactory::create(const char *iface, QWidget *parentWidget, QObject *parent,
                                 const QVariantList &args, const QString &keyword)
{
    if (!iface)
        return nullptr;
    for (const Plugin &plugin : qAsConst(d->m_plugins)) {
        if (plugin.m_keyword != keyword || !isOrInherits(plugin.m_metaObject, iface))
            continue;
        // A creation function that returns null does not end the search; a later matching entry
        // may still succeed.
        if (QObject *object = plugin.m_create(parentWidget, parent, args))
            return object;
    }
    qCDebug(VXCOREADDONS) << "No plug-in for" << iface << "under keyword" << keyword
                          << "in" << metaObject()->className();
    return nullptr;
}

void VxPluginFactory::registerPlugin(const QString &keyword, const QMetaObject *metaObject,
                                     CreateInstanceFunction instanceFunction)
{
    if (!metaObject || !instanceFunction) {
        qCWarning(VXCOREADDONS) << "Ignoring a plug-in without meta-object or creation function"
                                << "under keyword" << keyword;
        return;
    }
    // Duplicates are kept, and the earlier one is tried first.
    d->m_plugins.append(Plugin{keyword, metaObject, instanceFunction});
}
