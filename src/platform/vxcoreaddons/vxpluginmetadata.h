#ifndef VXPLUGINMETADATA_H
#define VXPLUGINMETADATA_H

#include "vxcoreaddons_export.h"

#include <QtCore/QJsonObject>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>

class QObject;
class VxPluginMetaDataData;

/*
 * What a plug-in library says about itself, read from the file without loading it.
 */
class VXCOREADDONS_EXPORT VxPluginMetaData
{
public:
    VxPluginMetaData();
    explicit VxPluginMetaData(const QString &file);
    VxPluginMetaData(const VxPluginMetaData &other);
    VxPluginMetaData &operator=(const VxPluginMetaData &other);
    ~VxPluginMetaData();

    // True for a Qt plug-in that declares the VxPluginFactory interface or carries
    // JSON metadata of its own.
    bool isValid() const;
    QString fileName() const;
    // The plug-in's own JSON metadata.
    QJsonObject rawData() const;
    // The file's name without directory and suffix.
    QString pluginId() const;

    // Loads the library and gives its root object, owned by the library; nullptr on failure.
    // The library stays loaded.
    QObject *instantiate() const;

private:
    QSharedDataPointer<VxPluginMetaDataData> d;
};

#endif
