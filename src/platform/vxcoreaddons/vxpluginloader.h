#ifndef VXPLUGINLOADER_H
#define VXPLUGINLOADER_H

#include "vxcoreaddons_export.h"
#include "vxpluginmetadata.h"

#include <QtCore/QObject>
#include <QtCore/QScopedPointer>
#include <QtCore/QString>
#include <QtCore/QVector>

#include <functional>

class VxPluginFactory;
class VxPluginLoaderPrivate;

/*
 * Finds a plug-in library and gives its factory. Libraries are never unloaded, so a
 * factory and the objects it made outlive the loader.
 */
class VXCOREADDONS_EXPORT VxPluginLoader : public QObject
{
    Q_OBJECT
public:
    // plugin is a path, or a name such as "dir/name" looked up below the library paths,
    // with or without the platform's suffix.
    explicit VxPluginLoader(const QString &plugin, QObject *parent = nullptr);
    ~VxPluginLoader() override;

    // nullptr when the library cannot be loaded or its root object is no VxPluginFactory.
    VxPluginFactory *factory();
    // The library found, empty when there is none.
    QString fileName() const;
    QString errorString() const;

    // The plug-ins in directory below each library path, or in directory itself when it is
    // absolute; for a file name found twice, the earlier library path wins.
    static QVector<VxPluginMetaData> findPlugins(
        const QString &directory, std::function<bool(const VxPluginMetaData &)> filter = {});

private:
    Q_DISABLE_COPY(VxPluginLoader)
    const QScopedPointer<VxPluginLoaderPrivate> d;
};

#endif
