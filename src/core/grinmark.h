#ifndef GRINMARK_H
#define GRINMARK_H

#include "grinmark_export.h"
#include "grinmarktheme.h"

#include <QtCore/QObject>
#include <QtCore/QScopedPointer>
#include <QtCore/QString>

class GrinmarkPrivate;

class GRINMARK_EXPORT Grinmark : public QObject
{
    Q_OBJECT
public:
    Grinmark();
    ~Grinmark() override;

    // The settings below are shared by every program of the user: a change is
    // stored in the user's global configuration and announced on the session bus.
    static QString currentThemeName();
    // Accepts any name, installed or not.
    static void setTheme(const GrinmarkTheme &theme);
    static void setTheme(const QString &theme);
    static void setParseMode(GrinmarkTheme::ParseMode mode);
    static GrinmarkTheme::ParseMode parseMode();

private:
    Q_DISABLE_COPY(Grinmark)
    friend class GrinmarkPrivate;
    const QScopedPointer<GrinmarkPrivate> d;
};

#endif
