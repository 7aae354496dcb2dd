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

    void setThemeName(const QString &name);
    void setParseMode(GrinmarkTheme::ParseMode mode);

    QString m_themeName;
    GrinmarkTheme::ParseMode m_parseMode;

public Q_SLOTS:
    void slotEmoticonsThemeChanged(const QString &name);
    void slotEmoticonsParseModeChanged(int mode);
};

#endif
