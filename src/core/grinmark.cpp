#include "grinmark.h"
#include "grinmarkglobal_p.h"

Q_GLOBAL_STATIC(GrinmarkGlobal, s_global)

class GrinmarkPrivate
{
};

Grinmark::Grinmark()
    : d(new GrinmarkPrivate)
{
}

Grinmark::~Grinmark() = default;

QString Grinmark::currentThemeName()
{
    return s_global->m_themeName;
}

void Grinmark::setTheme(const GrinmarkTheme &theme)
{
    setTheme(theme.themeName());
}

void Grinmark::setTheme(const QString &theme)
{
    s_global->setThemeName(theme);
}

void Grinmark::setParseMode(GrinmarkTheme::ParseMode mode)
{
    s_global->setParseMode(mode);
}

GrinmarkTheme::ParseMode Grinmark::parseMode()
{
    return s_global->m_parseMode;
}
