#ifndef ADIUMEMOTICONS_H
#define ADIUMEMOTICONS_H

#include "xmlthemeprovider.h"

#include <QVariantList>

#include <functional>

// The Adium emoticon set: "Emoticons.plist", a property list of pictures and their texts.
class AdiumEmoticons : public XmlThemeProvider
{
    Q_OBJECT
public:
    AdiumEmoticons(QObject *parent, const QVariantList &args);

    bool loadTheme(const QString &path) override;
    bool removeEmoticon(const QString &emo) override;
    bool addEmoticon(const QString &emo, const QString &text, AddEmoticonOption option) override;
    void saveTheme() override;
    void newTheme() override;

private:
    QDomElement emoticonDictionary() const;
    // Each entry with the picture that its key names, as the reader pairs them.
    void forEachEntry(const QDomElement &dictionary,
                      const std::function<void(const QString &picture, const QStringList &texts)> &take) const;
};

#endif
