#ifndef GRINMARK_H
#define GRINMARK_H

#include "grinmark_export.h"
#include "grinmarktheme.h"

#include <QtCore/QObject>
#include <QtCore/QScopedPointer>
#include <QtCore/QSharedPointer>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>

class GrinmarkPrivate;
class VxService;

/*
 * The entry point for clients: finds the provider plug-ins, loads themes by name
 * (cached, and reloaded when their file changes), lists and creates themes.
 * Hold on to one object; each has its own cache.
 */
class GRINMARK_EXPORT Grinmark : public QObject
{
    Q_OBJECT
public:
    Grinmark();
    ~Grinmark() override;

    // The current theme, or a null handle when no provider can load it.
    GrinmarkTheme theme() const;
    GrinmarkTheme theme(const QString &name) const;
    // Every theme directory below the data directories, the user's first; a theme
    // installed twice is listed twice.
    static QStringList themeList();
    // Creates an empty theme in the user's theme directory through the given provider,
    // for example VxService::fromPluginMetaData() of an installed provider plug-in
    // (a VxService::Ptr, from <vxservice.h>).
    GrinmarkTheme newTheme(const QString &name, const QSharedPointer<VxService> &service);
    // Unpacks every theme at the top level of a zip or tar archive (".jisp" icon packages
    // too) into the user's theme directory and returns their names, a name once for each
    // provider that knows the theme's file; empty when nothing was installed, and the log
    // tells why. Links, devices and names that would leave a theme's directory are skipped,
    // and an archive is read whole before anything is put in place.
    QStringList installTheme(const QString &archiveName);

    // Imposed on themes loaded from now on; invalid (the pictures' own size) by default.
    void setPreferredEmoticonSize(const QSize &size);
    QSize preferredEmoticonSize() const;

    // The settings below are shared by every program of the user: a change is
    // stored in the user's global configuration and announced on the session bus.
    static QString currentThemeName();
    // Accepts any name, installed or not.
    static void setTheme(const GrinmarkTheme &theme);
    static void setTheme(const QString &theme);
    static void setParseMode(GrinmarkTheme::ParseMode mode);
    static GrinmarkTheme::ParseMode parseMode();

Q_SIGNALS:
    // A cached theme was loaded anew because its file changed: theme(name) returns
    // the new contents from now on, while handles taken before keep the old ones.
    void themeReloaded(const QString &name);

private:
    Q_DISABLE_COPY(Grinmark)
    friend class GrinmarkPrivate;
    const QScopedPointer<GrinmarkPrivate> d;
};

#endif
