#ifndef ORMELEMOTICONS_H
#define ORMELEMOTICONS_H

#include "xmlthemeprovider.h"

#include <QVariantList>

// The native theme format: "emoticons.xml", a map of pictures to their texts.
class OrmelEmoticons : public XmlThemeProvider
{
    Q_OBJECT
public:
    OrmelEmoticons(QObject *parent, const QVariantList &args);

    bool loadTheme(const QString &path) override;
    bool removeEmoticon(const QString &emo) override;
    bool addEmoticon(const QString &emo, const QString &text, AddEmoticonOption option) override;
    void saveTheme() override;
    void newTheme() override;
};

#endif
