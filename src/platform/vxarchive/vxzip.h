#ifndef VXZIP_H
#define VXZIP_H

#include "vxarchive.h"

/*
 * A zip archive; XMPP icon packages (".jisp") are zip archives too.
 */
class VXARCHIVE_EXPORT VxZip : public VxArchive
{
public:
    explicit VxZip(const QString &fileName);
    ~VxZip() override;
};

#endif
