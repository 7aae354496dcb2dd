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
};

#endif
