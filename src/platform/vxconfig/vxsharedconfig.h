#ifndef VXSHAREDCONFIG_H
#define VXSHAREDCONFIG_H

#include "vxconfig_export.h"

#include <QtCore/QExplicitlySharedDataPointer>
#include <QtCore/QScopedPointer>
#include <QtCore/QStandardPaths>
#include <QtCore/QString>

class VxConfigGroup;
class VxSharedConfigPrivate;

/*
 * A configuration made of INI files: the user's file wins over the system-wide
 * copies of the same name, and the application's own file over the user's
 * global settings ("vxglobals"), which every application reads.
 */
class VXCONFIG_EXPORT VxSharedConfig : public QSharedData
{
public:
    using Ptr = QExplicitlySharedDataPointer<VxSharedConfig>;

    enum OpenFlag {
        SimpleConfig = 0x00,
        IncludeGlobals = 0x01,
        CascadeConfig = 0x02,
        FullConfig = IncludeGlobals | CascadeConfig,
    };
    Q_DECLARE_FLAGS(OpenFlags, OpenFlag)

    // An empty fileName opens the application's main configuration ("<application name>rc").
    static Ptr openConfig(const QString &fileName = QString(), OpenFlags flags = FullConfig,
                          QStandardPaths::StandardLocation type = QStandardPaths::GenericConfigLocation);
    ~VxSharedConfig();

    // The user's file that ordinary writes go to.
    QString filePath() const;
    // The user's global settings, where global writes go.
    QString globalsFilePath() const;
    OpenFlags openFlags() const;

    VxConfigGroup group(const QString &name);
    QStringList groupList() const;

    // Writes pending persistent changes; false when a file could not be written.
    bool sync();
    // Drops pending changes and reads the files again.
    void reparseConfiguration();

private:
    VxSharedConfig(const QString &fileName, OpenFlags flags, QStandardPaths::StandardLocation type);
    Q_DISABLE_COPY(VxSharedConfig)
    friend class VxConfigGroup;
    const QScopedPointer<VxSharedConfigPrivate> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(VxSharedConfig::OpenFlags)

#endif
