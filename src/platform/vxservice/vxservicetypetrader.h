#ifndef VXSERVICETYPETRADER_H
#define VXSERVICETYPETRADER_H

#include "vxservice.h"
#include "vxservice_export.h"

#include <QtCore/QList>
#include <QtCore/QString>

/*
 * Finds the services of a type among the .desktop files in "vxservices" below the
 * generic data directories. A user's file hides a system file of the same name.
 */
class VXSERVICE_EXPORT VxServiceTypeTrader
{
public:
    static VxServiceTypeTrader *self();

    /*
     * The files are read on every call. constraint is empty, or "exist <Property>" with
     * or without parentheses, where Library and Name stand for library() and name();
     * any other constraint gives an empty list.
     */
    QList<VxService::Ptr> query(const QString &serviceType,
                                const QString &constraint = QString()) const;

private:
    VxServiceTypeTrader() = default;
    ~VxServiceTypeTrader() = default;
    Q_DISABLE_COPY(VxServiceTypeTrader)
};

#endif
