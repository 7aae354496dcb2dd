/*
 * Holds the state behind a VxSharedConfig: what it was opened with, the merged entries by group
 * and then key, and the changes still to be written.
 */
#ifndef VXSHAREDCONFIG_P_H
#define VXSHAREDCONFIG_P_H

#include "vxsharedconfig.h"

#include <QMap>
#include <QStringList>
#include <QVector>

struct VxConfigChange
{
    QString group;
    QString key;
    QString value;
    bool remove = false;
    bool global = false;
};

class VxSharedConfigPrivate
{
public:
    QString m_fileName;
    VxSharedConfig::OpenFlags m_flags;
    QStandardPaths::StandardLocation m_type = QStandardPaths::GenericConfigLocation;
    // Merged view of every file read, later files winning.
    QMap<QString, QMap<QString, QString>> m_entries;
    QVector<VxConfigChange> m_pending;

    QString userFile(const QString &name) const;
    QStringList filesToRead() const;
    void load();
    // Takes whole records, so a removal and a new value travel the same way.
    void change(const VxConfigChange &change, bool persistent);
};

#endif
