#ifndef GRINMARKPROVIDER_H
#define GRINMARKPROVIDER_H

#include "grinmark_export.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QScopedPointer>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>

class GrinmarkProviderPrivate;

/*
 * Base class of the theme-format providers: one object per loaded theme. It keeps
 * the emoticon map (picture to texts), which the providers edit and save, and the
 * index (first UTF-16 code unit to records), from which the parser works.
 */
class GRINMARK_EXPORT GrinmarkProvider : public QObject
{
    Q_OBJECT
public:
    struct Emoticon
    {
        QString matchText;
        QString matchTextEscaped;
        QString picPath;
        QString picHTMLCode;
        bool operator==(const Emoticon &other) const;
        bool operator!=(const Emoticon &other) const { return !(*this == other); }
    };

    enum AddEmoticonOption {
        DoNotCopy = 0,
        Copy = 1,
    };

    explicit GrinmarkProvider(QObject *parent = nullptr);
    ~GrinmarkProvider() override;

    virtual bool loadTheme(const QString &path) = 0;
    // emo: the emoticon's texts joined by single spaces, in stored order
    virtual bool removeEmoticon(const QString &emo) = 0;
    // emo: a picture path; text: its texts separated by single spaces
    virtual bool addEmoticon(const QString &emo, const QString &text, AddEmoticonOption option = DoNotCopy) = 0;
    virtual void saveTheme() = 0;
    virtual void newTheme() = 0;

    void save();
    void createNew();

    QString themeName() const;
    // Renames in memory only.
    void setThemeName(const QString &name);
    QString themePath() const;
    QString fileName() const;

    QHash<QString, QStringList> emoticonsMap() const;
    QHash<QChar, QList<Emoticon>> emoticonsIndex() const;

    // Applies to records added from now on.
    void setPreferredEmoticonSize(const QSize &size);
    QSize preferredEmoticonSize() const;

protected:
    // path: the theme's definition file; sets name, file name and directory from it
    void setThemePath(const QString &path);
    // Copies the picture into the theme directory; never overwrites.
    bool copyEmoticon(const QString &emo);

    void clearEmoticonsMap();
    void addMapItem(QString key, QStringList value);
    void addEmoticonsMap(QString key, QStringList value);
    void removeMapItem(QString key);
    void removeEmoticonsMap(QString key);

    void addIndexItem(const QString &path, const QStringList &emoList);
    void addEmoticonIndex(const QString &path, const QStringList &emoList);
    void removeIndexItem(const QString &path, const QStringList &emoList);
    void removeEmoticonIndex(const QString &path, const QStringList &emoList);

private:
    Q_DISABLE_COPY(GrinmarkProvider)
    friend class GrinmarkProviderPrivate;
    const QScopedPointer<GrinmarkProviderPrivate> d;
};

Q_DECLARE_TYPEINFO(GrinmarkProvider::Emoticon, Q_MOVABLE_TYPE);

#endif
