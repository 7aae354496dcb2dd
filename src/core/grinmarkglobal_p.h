#ifndef GRINMARKGLOBAL_P_H
#define GRINMARKGLOBAL_P_H

#include "grinmarktheme.h"

#include <QObject>
#include <QString>

// The process's copy of the two shared settings.
class GrinmarkGlobal : public QObject
{
    Q_OBJECT
public:
    GrinmarkGlobal();

    // Null during static destruction.
    static GrinmarkGlobal *self();

    // Both take effect in this process at once, and reach the other programs only
    // once stored: false (with a warning) when the configuration could not be written.
    bool setThemeName(const QString &name);
    bool setParseMode(GrinmarkTheme::ParseMode mode);

    // A name that cannot lead out of the themes directory; no message.
    static bool isValidThemeName(const QString &name);

    QString m_themeName;
    GrinmarkTheme::ParseMode m_parseMode;

public Q_SLOTS:
    void slotEmoticonsThemeChanged(const QString &name);
    void slotEmoticonsParseModeChanged(int mode);
};

#endif
