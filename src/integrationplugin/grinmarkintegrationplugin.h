#ifndef GRINMARKINTEGRATIONPLUGIN_H
#define GRINMARKINTEGRATIONPLUGIN_H

#include "vxtexttohtmlemoticons.h"

#include <QObject>

/*
 * The root object that VxTextToHTML loads: its property "VxTextToHTMLEmoticons"
 * points at the parser it lends, valid as long as this object lives.
 */
class GrinmarkIntegrationPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VxTextToHTMLEmoticonsInterface_iid)
public:
    GrinmarkIntegrationPlugin();

private:
    Q_DISABLE_COPY(GrinmarkIntegrationPlugin)
    VxTextToHTMLEmoticons mTextToHTMLEmoticons;
};

#endif
