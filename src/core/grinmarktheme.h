#ifndef GRINMARKTHEME_H
#define GRINMARKTHEME_H

#include "grinmark_export.h"
#include "grinmarkprovider.h"

#include <QtCore/QFlags>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QExplicitlySharedDataPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

/*
 * A cheap, copyable handle on a provider: every copy works on the same provider,
 * and no handle deletes it. Its main work is the emoticon parser.
 */
class GRINMARK_EXPORT GrinmarkTheme
{
public:
    enum ParseModeEnum {
        // neither strict nor relaxed: the system-wide mode applies
        DefaultParse = 0x0,
        // emoticons only between whitespace or markup
        StrictParse = 0x1,
        RelaxedParse = 0x2,
        // the text is HTML: tags, link contents and entities are passed over
        SkipHTML = 0x4,
    };
    Q_DECLARE_FLAGS(ParseMode, ParseModeEnum)

    enum TokenType {
        Undefined = 0,
        Image = 1,
        Text = 2,
    };

    struct Token
    {
        Token() = default;
        Token(TokenType t, const QString &m)
            : type(t)
            , text(m)
        {
        }
        Token(TokenType t, const QString &m, const QString &p, const QString &html)
            : type(t)
            , text(m)
            , picPath(p)
            , picHTMLCode(html)
        {
        }
        bool operator==(const Token &other) const;
        bool operator!=(const Token &other) const { return !(*this == other); }

        TokenType type = Undefined;
        // the run of text; for an Image, the emoticon's escaped text
        QString text;
        QString picPath;
        QString picHTMLCode;
    };

    class GrinmarkThemeData;

    GrinmarkTheme();
    // not explicit: a provider can stand where a theme is wanted
    GrinmarkTheme(GrinmarkProvider *p);
    GrinmarkTheme(const GrinmarkTheme &other);
    ~GrinmarkTheme();
    GrinmarkTheme &operator=(const GrinmarkTheme &other);

    bool isNull() const;

    QList<Token> tokenize(const QString &message, ParseMode mode = DefaultParse) const;
    // text is HTML; exclude holds emoticons in their escaped form ("&gt;:(")
    QString parseEmoticons(const QString &text, ParseMode mode = DefaultParse,
                           const QStringList &exclude = QStringList()) const;

    bool loadTheme(const QString &path);
    bool removeEmoticon(const QString &emo);
    bool addEmoticon(const QString &emo, const QString &text,
                     GrinmarkProvider::AddEmoticonOption option = GrinmarkProvider::DoNotCopy);
    void save();
    void createNew();

    QString themeName() const;
    void setThemeName(const QString &name);
    QString themePath() const;
    QString fileName() const;
    QHash<QString, QStringList> emoticonsMap() const;

private:
    friend class GrinmarkPrivate;
    // explicitly shared: a non-const call must not copy the record, which every copy shares
    QExplicitlySharedDataPointer<GrinmarkThemeData> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(GrinmarkTheme::ParseMode)
Q_DECLARE_TYPEINFO(GrinmarkTheme::Token, Q_MOVABLE_TYPE);

#endif
