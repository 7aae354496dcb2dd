#include "vxpluginmetadata.h"
#include "vxcoreaddons_debug.h"
#include "vxpluginfactory.h"

#include <QFileInfo>
#include <QPluginLoader>

class VxPluginMetaDataData : public QSharedData
{
public:
    QString m_fileName;
    QJsonObject m_rawData;
    bool m_valid = false;
};

VxPluginMetaData::VxPluginMetaData()
    : d(new VxPluginMetaDataData)
{
}

VxPluginMetaData::VxPluginMetaData(const QString &file)
    : d(new VxPluginMetaDataData)
{
    d->m_fileName = file;
    // metaData() reads the section the plug-in embeds, without running any of its code.
    const QJsonObject metaData = QPluginLoader(file).metaData();
    d->m_rawData = metaData.value(QLatin1String("MetaData")).toObject();
    // One that describes itself counts whatever interface it declares, so that a caller
    // can say which library of its namespace is no factory.
    d->m_valid = metaData.value(QLatin1String("IID")).toString() == QLatin1String(VxPluginFactory_iid)
        || !d->m_rawData.isEmpty();
}

VxPluginMetaData::VxPluginMetaData(const VxPluginMetaData &other) = default;
VxPluginMetaData &VxPluginMetaData::operator=(const VxPluginMetaData &other) = default;
VxPluginMetaData::~VxPluginMetaData() = default;

bool VxPluginMetaData::isValid() const
{
    return d->m_valid;
}

QString VxPluginMetaData::fileName() const
{
    return d->m_fileName;
}

QJsonObject VxPluginMetaData::rawData() const
{
    return d->m_rawData;
}

QString VxPluginMetaData::pluginId() const
{
    return QFileInfo(d->m_fileName).completeBaseName();
}

QObject *VxPluginMetaData::instantiate() const
{
    if (!d->m_valid) {
        qCWarning(VXCOREADDONS) << "Not a plug-in:" << d->m_fileName;
        return nullptr;
    }
    QPluginLoader loader(d->m_fileName);
    QObject *root = loader.instance();
    if (!root)
        qCWarning(VXCOREADDONS) << "Could not load" << d->m_fileName << loader.errorString();
    return root;
}
