#ifndef XMPPEMOTICONS_H
#define XMPPEMOTICONS_H

#include "xmlthemeprovider.h"

#include <QVariantList>

// The XMPP icon-definition format: "icondef.xml", icons with their texts and pictures.
class XmppEmoticons : public XmlThemeProvider
{
    Q_OBJECT
public:
    XmppEmoticons(QObject *parent, const QVariantList &args);

    bool loadTheme(const QString &path) override;
    bool removeEmoticon(const QString &emo) override;
    bool addEmoticon(const QString &emo, const QString &text, AddEmoticonOption option) override;
    void saveTheme() override;
    void newTheme() override;
};

#endif
