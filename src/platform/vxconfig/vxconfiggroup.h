/*
 * Gives typed access to one group of a shared configuration. A default-constructed group has no
 * config: its reads return the default, its writes do nothing and sync() returns false. Writes
 * show in reads at once, while sync() brings them to disk.
 */
#ifndef VXCONFIGGROUP_H
#define VXCONFIGGROUP_H

#include "vxconfig_export.h"
#include "vxsharedconfig.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

class VXCONFIG_EXPORT VxConfigGroup
{
public:
    // Persistent decides whether a change is written at all, Global only to which file. Global
    // alone therefore stays in memory; pass Persistent | Global to store a global setting.
    enum WriteConfigFlag {
        Persistent = 0x01,
        // Write to the user's global settings instead of the application's file.
        Global = 0x02,
        Normal = Persistent,
    };
    Q_DECLARE_FLAGS(WriteConfigFlags, WriteConfigFlag)

    VxConfigGroup();
    VxConfigGroup(const VxSharedConfig::Ptr &config, const QString &name);

    bool isValid() const;
    QString name() const;
    VxSharedConfig::Ptr config() const;

    bool hasKey(const QString &key) const;
    QStringList keyList() const;

    QString readEntry(const QString &key, const QString &defaultValue) const;
    // Needed for string literals: without it a const char * would convert to bool in preference to
    // QString and pick that overload.
    QString readEntry(const QString &key, const char *defaultValue) const;
    // A stored value that is no integer reads as 0, as QString::toInt() gives.
    int readEntry(const QString &key, int defaultValue) const;
    bool readEntry(const QString &key, bool defaultValue) const;
    QVariant readEntry(const QString &key, const QVariant &defaultValue) const;

    void writeEntry(const QString &key, const QString &value, WriteConfigFlags flags = Normal);
    // Keeps literals from being stored as "true", for the same reason as in readEntry().
    void writeEntry(const QString &key, const char *value, WriteConfigFlags flags = Normal);
    void writeEntry(const QString &key, int value, WriteConfigFlags flags = Normal);
    void writeEntry(const QString &key, bool value, WriteConfigFlags flags = Normal);
    void writeEntry(const QString &key, const QVariant &value, WriteConfigFlags flags = Normal);
    void deleteEntry(const QString &key, WriteConfigFlags flags = Normal);

    bool sync();

private:
    VxSharedConfig::Ptr m_config;
    QString m_name;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(VxConfigGroup::WriteConfigFlags)

#endif
