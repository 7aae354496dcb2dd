#include "grinmarktheme.h"
#include "grinmark.h"
#include "grinmark_debug.h"
#include "grinmarkprovider_p.h"
#include "grinmarktheme_p.h"

#include <QVarLengthArray>

#include <cstring>
#include <limits>

namespace {

struct Match
{
    int pos;
    int length;
    const GrinmarkProvider::Emoticon *emoticon;
};

}

// The longest QString that can be allocated: its bytes, a terminating null and the
// header must fit into the int-sized allocation Qt makes.
static constexpr qint64 s_maxStringSize =
    (qint64(std::numeric_limits<int>::max()) - qint64(sizeof(QArrayData))) / qint64(sizeof(QChar)) - 1;

// Up to this many candidates, comparing each beats hashing the text once per length.
static constexpr int s_linearCandidates = 8;

static inline bool continuesEntityName(ushort unit)
{
    return (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') || (unit >= '0' && unit <= '9')
        || unit == '#';
}

static inline bool separatesAfter(ushort unit)
{
    return unit == '<' || unit == '&' || unit == 0 || QChar::isSpace(uint(unit));
}

static inline bool separatesBefore(ushort unit)
{
    return unit == '>' || QChar::isSpace(uint(unit));
}

static inline bool isHtmlSpace(ushort unit)
{
    return unit == ' ' || unit == '\t' || unit == '\n' || unit == '\f' || unit == '\r';
}

// A quote inside a tag opens an attribute value only after "=" (spaces allowed between).
static bool opensValue(const QChar *data, int pos, int tagStart)
{
    int i = pos - 1;
    while (i > tagStart && isHtmlSpace(data[i].unicode()))
        --i;
    return i > tagStart && data[i] == QLatin1Char('=');
}

// The longest candidate whose needle stands at `at`; its first code unit is known to match.
static const GrinmarkProvider::Emoticon *findAt(const GrinmarkCandidates &candidates, const QChar *at,
                                                int available, bool escaped, int *length)
{
    if (candidates.m_records.size() <= s_linearCandidates) {
        for (const GrinmarkProvider::Emoticon &e : candidates.m_records) {
            const QString &needle = escaped ? e.matchTextEscaped : e.matchText;
            const int n = needle.size();
            if (n <= available && std::memcmp(needle.constData() + 1, at + 1, (n - 1) * sizeof(QChar)) == 0) {
                *length = n;
                return &e;
            }
        }
        return nullptr;
    }
    for (const int n : candidates.m_lengths) {
        if (n > available)
            continue;
        const auto it = candidates.m_byNeedle.constFind(QStringView(at, n));
        if (it != candidates.m_byNeedle.constEnd()) {
            *length = n;
            return &it.value();
        }
    }
    return nullptr;
}

// Calls found(pos, length, emoticon) for every emoticon recognised, in text order.
template<typename Found>
static void scan(const GrinmarkProviderPrivate &provider, const QString &message, GrinmarkTheme::ParseMode mode,
                 Found found)
{
    if (!(mode & (GrinmarkTheme::StrictParse | GrinmarkTheme::RelaxedParse)))
        mode |= Grinmark::parseMode();
    const bool strict = mode & GrinmarkTheme::StrictParse;
    const bool skip = mode & GrinmarkTheme::SkipHTML;
    provider.prepare();

    const QChar *data = message.constData();
    const int length = message.size();
    ushort previous = ' ';
    bool inTag = false;
    bool inLink = false;
    bool inEntity = false;
    // the quote of the attribute value being passed over, or 0
    ushort quote = 0;
    int tagStart = 0;

    for (int pos = 0; pos < length; ++pos) {
        const ushort c = data[pos].unicode();
        do {
            if (skip) {
                if (!inTag && c == '<') {
                    inTag = true;
                    inEntity = false;
                    tagStart = pos;
                    break;
                }
                if (inTag) {
                    // A ">" in a quoted value does not end the tag: text after it would
                    // become live markup once an element is put in.
                    if (quote) {
                        if (c == quote)
                            quote = 0;
                    } else if (c == '>') {
                        inTag = false;
                        if (previous == 'a')
                            inLink = false;
                    } else if (c == 'a' && previous == '<') {
                        inLink = true;
                    } else if ((c == '"' || c == '\'') && opensValue(data, pos, tagStart)) {
                        quote = c;
                    }
                    break;
                }
                if (c == '&')
                    inEntity = true;
                else if (inEntity && !continuesEntityName(c))
                    inEntity = false; // the entity has ended
            }
            if (inLink)
                break;
            if (strict && !separatesBefore(previous))
                break;
            const GrinmarkLookupEntry *entry = provider.lookup(c);
            if (!entry)
                break;

            int n = 0;
            const GrinmarkProvider::Emoticon *hit =
                findAt(skip ? entry->m_escaped : entry->m_plain, data + pos, length - pos, skip, &n);
            if (hit && (!strict || pos + n >= length || separatesAfter(data[pos + n].unicode()))) {
                found(pos, n, *hit);
                pos += n - 1;
                break;
            }

            if (inEntity) {
                // Pass over a well-formed entity name up to its ";" only; anything else
                // ends the entity here, so that no text beyond it is lost.
                int end = pos + 1;
                while (end < length && continuesEntityName(data[end].unicode()))
                    ++end;
                inEntity = false;
                if (end < length && data[end] == QLatin1Char(';'))
                    pos = end;
                else
                    ++pos;
            }
        } while (false);
        previous = c;
    }
}

bool GrinmarkTheme::Token::operator==(const Token &other) const
{
    return type == other.type && text == other.text && picPath == other.picPath && picHTMLCode == other.picHTMLCode;
}

GrinmarkTheme::GrinmarkTheme()
    : d(new GrinmarkThemeData)
{
}

GrinmarkTheme::GrinmarkTheme(GrinmarkProvider *p)
    : d(new GrinmarkThemeData)
{
    d->provider = p;
}

GrinmarkTheme::GrinmarkTheme(const GrinmarkTheme &other) = default;

GrinmarkTheme::~GrinmarkTheme() = default;

GrinmarkTheme &GrinmarkTheme::operator=(const GrinmarkTheme &other) = default;

bool GrinmarkTheme::isNull() const
{
    return !d->provider;
}

QList<GrinmarkTheme::Token> GrinmarkTheme::tokenize(const QString &message, ParseMode mode) const
{
    QList<Token> tokens;
    if (!d->provider)
        return tokens;
    int cursor = 0;
    scan(*GrinmarkProviderPrivate::get(d->provider), message, mode,
         [&](int pos, int length, const GrinmarkProvider::Emoticon &e) {
             if (pos > cursor)
                 tokens.append(Token(Text, message.mid(cursor, pos - cursor)));
             tokens.append(Token(Image, e.matchTextEscaped, e.picPath, e.picHTMLCode));
             cursor = pos + length;
         });
    if (tokens.isEmpty())
        tokens.append(Token(Text, message));
    else if (cursor < message.size())
        tokens.append(Token(Text, message.mid(cursor)));
    return tokens;
}

QString GrinmarkTheme::parseEmoticons(const QString &text, ParseMode mode, const QStringList &exclude) const
{
    QString result;
    GrinmarkThemeData::parse(*this, text, mode, exclude, &result);
    return result;
}

bool GrinmarkTheme::GrinmarkThemeData::parse(const GrinmarkTheme &theme, const QString &text, ParseMode mode,
                                             const QStringList &exclude, QString *result)
{
    *result = text;
    if (!theme.d->provider)
        return true;
    QVarLengthArray<Match, 64> matches;
    scan(*GrinmarkProviderPrivate::get(theme.d->provider), text, mode | SkipHTML,
         [&matches](int pos, int length, const GrinmarkProvider::Emoticon &e) {
             matches.append(Match{pos, length, &e});
         });
    if (matches.isEmpty())
        return true;

    const auto replacement = [&exclude](const GrinmarkProvider::Emoticon &e) -> const QString & {
        return exclude.contains(e.matchTextEscaped) ? e.matchTextEscaped : e.picHTMLCode;
    };
    // 64 bits: millions of elements of a few hundred characters overflow an int
    qint64 size = text.size();
    for (const Match &m : matches)
        size += replacement(*m.emoticon).size() - m.length;
    if (size > s_maxStringSize) {
        qCWarning(GRINMARK_CORE) << "The parsed text would be too long:" << size << "characters; it is left unparsed";
        return false;
    }

    QString out;
    out.reserve(int(size));
    int cursor = 0;
    for (const Match &m : matches) {
        out.append(text.constData() + cursor, m.pos - cursor);
        out.append(replacement(*m.emoticon));
        cursor = m.pos + m.length;
    }
    out.append(text.constData() + cursor, text.size() - cursor);
    *result = out;
    return true;
}

bool GrinmarkTheme::loadTheme(const QString &path)
{
    return d->provider && d->provider->loadTheme(path);
}

bool GrinmarkTheme::removeEmoticon(const QString &emo)
{
    return d->provider && d->provider->removeEmoticon(emo);
}

bool GrinmarkTheme::addEmoticon(const QString &emo, const QString &text, GrinmarkProvider::AddEmoticonOption option)
{
    return d->provider && d->provider->addEmoticon(emo, text, option);
}

void GrinmarkTheme::save()
{
    if (d->provider)
        d->provider->saveTheme();
}

void GrinmarkTheme::createNew()
{
    if (d->provider)
        d->provider->newTheme();
}

QString GrinmarkTheme::themeName() const
{
    return d->provider ? d->provider->themeName() : QString();
}

void GrinmarkTheme::setThemeName(const QString &name)
{
    if (d->provider)
        d->provider->setThemeName(name);
}

QString GrinmarkTheme::themePath() const
{
    return d->provider ? d->provider->themePath() : QString();
}

QString GrinmarkTheme::fileName() const
{
    return d->provider ? d->provider->fileName() : QString();
}

QHash<QString, QStringList> GrinmarkTheme::emoticonsMap() const
{
    return d->provider ? d->provider->emoticonsMap() : QHash<QString, QStringList>();
}
