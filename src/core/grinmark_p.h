/*
 * Holds what a Grinmark object keeps between calls: the known providers, in one list of metadata
 * and one of services, and the themes by name. installTheme() asks both lists which file marks a
 * directory as a theme, so they must be filled before it runs. Names it finds must also pass
 * isSafeThemeName().
 */
#ifndef GRINMARK_P_H
#define GRINMARK_P_H

#include "grinmark.h"

#include <vxpluginmetadata.h>
#include <vxservice.h>

#include <QFileSystemWatcher>
#include <QHash>
#include <QList>
#include <QSize>
#include <QVector>

#include <functional>

class GrinmarkPrivate
{
public:
    explicit GrinmarkPrivate(Grinmark *qq);

    void loadServiceList();
    GrinmarkProvider *loadProvider(const VxPluginMetaData &plugin);
    GrinmarkProvider *loadProvider(const VxService::Ptr &service);
    GrinmarkTheme loadTheme(const QString &name);
    void changeTheme(const QString &path);

    static bool isSafeThemeName(const QString &name);
    static GrinmarkTheme ownedTheme(GrinmarkProvider *provider);
    static GrinmarkProvider *provider(const GrinmarkTheme &theme);
    /* Grinmark and GrinmarkInternal both end here; progress may be an empty function. */
    static QStringList installTheme(Grinmark &manager, const QString &archiveName,
                                    const std::function<void(int, int)> &progress);

    QList<VxService::Ptr> m_oldStylePlugins;
    QVector<VxPluginMetaData> m_plugins;
    QHash<QString, GrinmarkTheme> m_themes;
    QFileSystemWatcher m_fileWatcher;
    Grinmark *q;
    QSize m_preferredSize = QSize(-1, -1);

private:
    GrinmarkTheme registerProvider(const QString &name, const QString &path, GrinmarkProvider *provider);
};

#endif
