#ifndef GRINMARKTHEME_P_H
#define GRINMARKTHEME_P_H

#include "grinmarktheme.h"

#include <QSharedPointer>

class GrinmarkTheme::GrinmarkThemeData : public QSharedData
{
public:
    GrinmarkProvider *provider = nullptr;
    // Set for the providers that the manager creates: the last handle on one
    // releases it. A provider handed in by a client stays the client's.
    QSharedPointer<GrinmarkProvider> m_owner;

    // GrinmarkInternal::parseEmoticons, which reaches the provider through here
    static bool parse(const GrinmarkTheme &theme, const QString &text, ParseMode mode, const QStringList &exclude,
                      QString *result);
};

#endif
