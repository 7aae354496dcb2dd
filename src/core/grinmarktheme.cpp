#include "grinmarktheme.h"
#include "grinmark.h"
#include "grinmark_debug.h"
#include "grinmarkprovider_p.h"
#include "grinmarkscan_p.h"
#include "grinmarktheme_p.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

struct Match
{
    int pos;
    int length;
    // the element, or the text itself for an excluded emoticon
    const QString *replacement;
};

}

// The longest QString that can be allocated: its bytes, a terminating null and the
// header must fit into the int-sized allocation Qt makes.
static constexpr qint64 s_maxStringSize =
    (qint64(std::numeric_limits<int>::max()) - qint64(sizeof(QArrayData))) / qint64(sizeof(QChar)) - 1;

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

static inline int find(const ushort *data, int from, int length, ushort unit)
{
    return int(std::find(data + from, data + length, unit) - data);
}

// A quote inside a tag opens an attribute value only after "=" (spaces allowed between).
static bool opensValue(const ushort *data, int pos, int tagStart)
{
    int i = pos - 1;
    while (i > tagStart && isHtmlSpace(data[i]))
        --i;
    return i > tagStart && data[i] == '=';
}

// From the "<" at pos to just after the tag's ">", or to the end of a tag that does
// not end. "<a" in a tag starts a link, and a tag whose last character before ">" is
// "a" ends it. A ">" in a quoted value does not end the tag: the text after it would
// become live markup once an element is put in.
static int passTag(const ushort *data, int pos, int length, bool *inLink)
{
    const int tagStart = pos;
    for (int i = pos + 1; i < length; ++i) {
        const ushort c = data[i];
        if (c == '>') {
            if (data[i - 1] == 'a')
                *inLink = false;
            return i + 1;
        }
        if (c == 'a' && data[i - 1] == '<')
            *inLink = true;
        else if ((c == '"' || c == '\'') && opensValue(data, i, tagStart))
            i = find(data, i + 1, length, c);
    }
    return length;
}

static GrinmarkScanKernel scanKernel()
{
    static const GrinmarkScanKernel kernel = grinmarkScanKernel(grinmarkScanTier());
    return kernel;
}

static GrinmarkTheme::ParseMode effectiveMode(GrinmarkTheme::ParseMode mode)
{
    if (!(mode & (GrinmarkTheme::StrictParse | GrinmarkTheme::RelaxedParse)))
        mode |= Grinmark::parseMode();
    return mode;
}

// Calls found(pos, length, emoticon) for every emoticon recognised, in text order.
//
// This is the parser's state machine run only where something can change. Outside
// tags, links and entities a position matters only when the skip tables flag it;
// the others would only become the previous character, which is read back from the
// text when a rule needs it. A tag is searched for its end, a link for its next tag,
// and an entity is stepped through one position at a time until it ends.
template<typename Found>
static void scan(const GrinmarkMatcher &matcher, const QString &message, bool strict, bool skip, Found found)
{
    const GrinmarkScanKernel next = scanKernel();
    const ushort *data = reinterpret_cast<const ushort *>(message.constData());
    const int length = message.size();
    const GrinmarkTrie &trie = skip ? matcher.m_escaped : matcher.m_plain;
    const GrinmarkScanTables &tables = skip ? matcher.m_htmlScan : matcher.m_plainScan;

    bool inLink = false;
    bool inEntity = false;
    // After a jump over a match or an entity, the previous character is the one the
    // jump began at, not the one before the position.
    int resumeAt = 0;
    ushort resumePrevious = ' ';
    int pos = 0;
    while (pos < length) {
        if (inLink) {
            pos = find(data, pos, length, '<');
            if (pos < length)
                pos = passTag(data, pos, length, &inLink);
            continue;
        }
        if (!inEntity) {
            pos = next(tables, data, pos, length);
            if (pos >= length)
                break;
        }
        const ushort c = data[pos];
        if (skip) {
            if (c == '<') {
                inEntity = false;
                pos = passTag(data, pos, length, &inLink);
                continue;
            }
            if (c == '&')
                inEntity = true;
            else if (inEntity && !continuesEntityName(c))
                inEntity = false; // the entity has ended
        }
        const ushort previous = pos == resumeAt ? resumePrevious : data[pos - 1];
        if (strict && !separatesBefore(previous)) {
            ++pos;
            continue;
        }

        int n = 0;
        const int record = trie.longest(data, pos, length, &n);
        if (record >= 0 && (!strict || pos + n >= length || separatesAfter(data[pos + n]))) {
            found(pos, n, matcher.m_records.at(record));
            resumePrevious = c;
            pos += n;
            resumeAt = pos;
            continue;
        }
        if (inEntity && matcher.hasBucket(c)) {
            // Pass over a well-formed entity name up to its ";" only; anything else
            // ends the entity here, so that no text beyond it is lost.
            int end = pos + 1;
            while (end < length && continuesEntityName(data[end]))
                ++end;
            inEntity = false;
            resumePrevious = c;
            pos = end < length && data[end] == ';' ? end + 1 : pos + 2;
            resumeAt = pos;
            continue;
        }
        ++pos;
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
    mode = effectiveMode(mode);
    int cursor = 0;
    scan(GrinmarkProviderPrivate::get(d->provider)->matcher(), message, mode & StrictParse, mode & SkipHTML,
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
    // what a text without emoticons gives back: the text itself, without a copy
    *result = text;
    if (!theme.d->provider || text.isEmpty())
        return true;
    const GrinmarkMatcher &matcher = GrinmarkProviderPrivate::get(theme.d->provider)->matcher();
    if (matcher.m_records.isEmpty())
        return true;
    mode = effectiveMode(mode | SkipHTML);

    QVarLengthArray<Match, 64> matches;
    const bool excluding = !exclude.isEmpty();
    scan(matcher, text, mode & StrictParse, true,
         [&matches, &exclude, excluding](int pos, int length, const GrinmarkProvider::Emoticon &e) {
             const bool excluded = excluding && exclude.contains(e.matchTextEscaped);
             matches.append(Match{pos, length, excluded ? &e.matchTextEscaped : &e.picHTMLCode});
         });
    if (matches.isEmpty())
        return true;

    // 64 bits: millions of elements of a few hundred characters overflow an int
    qint64 size = text.size();
    for (const Match &m : matches)
        size += m.replacement->size() - m.length;
    if (size > s_maxStringSize) {
        qCWarning(GRINMARK_CORE) << "The parsed text would be too long:" << size << "characters; it is left unparsed";
        return false;
    }

    QString out(int(size), Qt::Uninitialized);
    QChar *to = out.data();
    const QChar *from = text.constData();
    int cursor = 0;
    for (const Match &m : matches) {
        std::memcpy(to, from + cursor, (m.pos - cursor) * sizeof(QChar));
        to += m.pos - cursor;
        std::memcpy(to, m.replacement->constData(), m.replacement->size() * sizeof(QChar));
        to += m.replacement->size();
        cursor = m.pos + m.length;
    }
    std::memcpy(to, from + cursor, (text.size() - cursor) * sizeof(QChar));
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
