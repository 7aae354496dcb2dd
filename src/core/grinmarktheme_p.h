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

    // parseEmoticons, telling whether the result fit into a QString: when it would
    // not, *result is the text unchanged, one warning is logged and false returned.
    GRINMARK_EXPORT static bool parse(const GrinmarkTheme &theme, const QString &text, ParseMode mode,
                                      const QStringList &exclude, QString *result);
};

#endif
