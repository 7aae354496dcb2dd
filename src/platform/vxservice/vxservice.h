#ifndef VXSERVICE_H
#define VXSERVICE_H

#include "vxservice_export.h"

#include <QtCore/QScopedPointer>
#include <QtCore/QSharedPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

class VxPluginMetaData;
class VxServicePrivate;

/*
 * A service: a named entry that offers some service types, usually backed by a plug-in
 * library, described by a .desktop file or by a plug-in's own metadata.
 */
class VXSERVICE_EXPORT VxService
{
public:
    using Ptr = QSharedPointer<VxService>;

    ~VxService();

    QString name() const;
    // A library name for VxPluginLoader, or a path; empty when there is none.
    QString library() const;
    QStringList serviceTypes() const;
    // The file the service was read from.
    QString entryPath() const;
    // Any other entry of the description; invalid when it has none of that name.
    QVariant property(const QString &name) const;

    // Reads the [Desktop Entry] group of a .desktop file; null when it cannot be read.
    static Ptr fromDesktopFile(const QString &path);
    // Null for metadata that is not valid.
    static Ptr fromPluginMetaData(const VxPluginMetaData &metaData);

private:
    VxService();
    Q_DISABLE_COPY(VxService)
    const QScopedPointer<VxServicePrivate> d;
};

#endif
