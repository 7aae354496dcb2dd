#include "grinmarktheme.h"
#include "grinmark_debug.h"
#include "grinmarkglobal_p.h"
#include "grinmarkprovider_p.h"
#include "grinmarkscan_p.h"
#include "grinmarkinternal_p.h"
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
    int record;
    // the record's element, read as the match is found: the assembly then has no load
    // of it to wait for
    int size;
    const QChar *text;
};

// Most texts have few emoticons: these stay on the stack. m_grow: by how much the
// elements are longer than the needles, summed as they are found.
struct Matches : QVarLengthArray<Match, 64>
{
    qint64 m_grow = 0;
};

}

// The longest QString that can be allocated: its bytes, a terminating null and the
// header must fit into the int-sized allocation Qt makes.
static constexpr qint64 s_maxStringSize =
    (qint64(std::numeric_limits<int>::max()) - qint64(sizeof(QArrayData))) / qint64(sizeof(QChar)) - 1;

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
static inline bool opensValue(const ushort *data, int pos, int tagStart)
{
    int i = pos - 1;
    while (i > tagStart && isHtmlSpace(data[i]))
        --i;
    return i > tagStart && data[i] == '=';
}

// From i inside a tag to just after the tag's ">", or to the end of a tag that does
// not end; tagStart is at or before the tag's "<". "<a" in a tag starts a link, and a
// tag whose last character before ">" is "a" ends it. A ">" in a quoted value does not
// end the tag: the text after it would become live markup once an element is put in.
template<typename Search>
static inline int passRestOfTag(const Search &search, const ushort *data, int i, int length, int tagStart,
                                bool *inLink)
{
    for (;;) {
        i = search.findMarkup(i);
        if (i >= length)
            return length;
        const ushort c = data[i];
        if (c == '>') {
            if (data[i - 1] == 'a')
                *inLink = false;
            return i + 1;
        }
        if (c == '<') {
            if (i + 1 < length && data[i + 1] == 'a')
                *inLink = true;
        } else if (opensValue(data, i, tagStart)) {
            i = search.find(i + 1, c);
            if (i >= length)
                return length;
        }
        ++i;
    }
}

// From the "<" at pos
template<typename Search>
static inline int passTag(const Search &search, const ushort *data, int pos, int length, bool *inLink)
{
    if (pos + 1 < length && data[pos + 1] == 'a')
        *inLink = true;
    return passRestOfTag(search, data, pos + 1, length, pos, inLink);
}

// Whether a needle may begin at the "&" at pos: false only where none can, as for most
// entities, which the walk would then find too.
template<typename Tier>
static inline bool mayBeginAtEntity(const GrinmarkTrie &trie, const ushort *data, int pos, int length)
{
    if constexpr (Tier::s_comparesPrefixes) {
        if (trie.m_entities == GrinmarkTrie::Entities::None)
            return false;
        if (trie.m_entities == GrinmarkTrie::Entities::Few && pos + 8 <= length)
            return Tier::mayBegin(data + pos, trie.m_entityPrefixes.m_units, trie.m_entityPrefixes.m_lanes);
    }
    return true;
}

// Appends every emoticon recognised to matches, in text order.
//
// This is the parser's state machine run only where something can change. Outside
// tags, links and entities a position matters only when the skip tables flag it;
// the others would only become the previous character, which is read back from the
// text when a rule needs it. A tag is searched for its end, a link for its next tag,
// and an entity is stepped through one position at a time until it ends. Where the
// kernel passes over tags itself, the parser meets none of the simple ones.
template<typename Tier, bool strict, bool skip>
static inline void scan(const GrinmarkMatcher &matcher, const ushort *data, int length, Matches &matches)
{
    const GrinmarkTrie::Walker trie = (skip ? matcher.m_escaped : matcher.m_plain).walker();
    GrinmarkCandidates<Tier> candidates(skip ? matcher.m_htmlScan : matcher.m_plainScan, data, length, strict);

    bool inLink = false;
    bool inEntity = false;
    // After a jump over a match or an entity, the previous character is the one the
    // jump began at, not the one before the position.
    int resumeAt = 0;
    ushort resumePrevious = ' ';
    int pos = 0;
    qint64 grow = 0;
    while (pos < length) {
        if (inLink) {
            pos = candidates.find(pos, '<');
            if (pos < length)
                pos = passTag(candidates, data, pos, length, &inLink);
            continue;
        }
        if (!inEntity) {
            pos = candidates.next(pos);
            if (pos >= length)
                break;
            if (skip && (data[pos] == '"' || data[pos] == '\'') && candidates.passesTags()) {
                // The walk back from the quote for a "=" stops at the tag's "<" anyway,
                // so 0 will do as the tag's start.
                pos = passRestOfTag(candidates, data, pos, length, 0, &inLink);
                continue;
            }
        }
        const ushort c = data[pos];
        if (skip) {
            if (c == '<') {
                inEntity = false;
                pos = passTag(candidates, data, pos, length, &inLink);
                continue;
            }
            if (c == '&')
                inEntity = true;
            else if (inEntity && !GrinmarkScanTables::continuesName(c))
                inEntity = false; // the entity has ended
        }
        const ushort previous = pos == resumeAt ? resumePrevious : data[pos - 1];
        if (strict && !separatesBefore(previous)) {
            if (skip && inEntity) {
                // the rest of the name fails this test too, each unit following another;
                // the unit after it is looked at as any other
                pos = Tier::findNameEnd(data, pos + 1, length);
                inEntity = false;
                continue;
            }
            ++pos;
            continue;
        }

        int n = 0;
        const int record = !skip || c != '&' || mayBeginAtEntity<Tier>(matcher.m_escaped, data, pos, length)
            ? trie.longest(data, pos, length, &n)
            : -1;
        if (record >= 0 && (!strict || pos + n >= length || separatesAfter(data[pos + n]))) {
            const GrinmarkMatcher::Element element = matcher.m_elements[record];
            matches.append(Match{pos, n, record, element.m_size, element.m_text});
            grow += element.m_size - n;
            resumePrevious = c;
            pos += n;
            resumeAt = pos;
            continue;
        }
        if (inEntity && matcher.hasBucket(c)) {
            // Pass over a well-formed entity name up to its ";" only; anything else
            // ends the entity here, so that no text beyond it is lost. The unit after
            // an ill-formed one is passed over too, unless it opens a tag: text inside
            // a tag would become live markup once an element is put in.
            const int end = Tier::findNameEnd(data, pos + 1, length);
            inEntity = false;
            resumePrevious = c;
            if (end < length && data[end] == ';')
                pos = end + 1;
            else
                pos += pos + 1 < length && data[pos + 1] == '<' ? 1 : 2;
            resumeAt = pos;
            continue;
        }
        ++pos;
    }
    matches.m_grow += grow;
}

// One copy of the scan for each tier and mode, with the tier's kernels inlined into
// it: in one function for all modes the state of each would be spilled to the stack.
using Scan = void (*)(const GrinmarkMatcher &, const ushort *, int, Matches &);

template<bool strict, bool skip>
__attribute__((flatten)) static void scanScalar(const GrinmarkMatcher &matcher, const ushort *data, int length,
                                                Matches &matches)
{
    scan<GrinmarkScalarTier, strict, skip>(matcher, data, length, matches);
}

#ifdef GRINMARK_SCAN_X86
template<bool strict, bool skip>
__attribute__((flatten)) static void scanSse2(const GrinmarkMatcher &matcher, const ushort *data, int length,
                                              Matches &matches)
{
    scan<GrinmarkSse2Tier, strict, skip>(matcher, data, length, matches);
}

template<bool strict, bool skip>
__attribute__((target("ssse3"), flatten)) static void scanSsse3(const GrinmarkMatcher &matcher, const ushort *data,
                                                                int length, Matches &matches)
{
    scan<GrinmarkSsse3Tier, strict, skip>(matcher, data, length, matches);
}

template<bool strict, bool skip>
__attribute__((target("avx2"), flatten)) static void scanAvx2(const GrinmarkMatcher &matcher, const ushort *data,
                                                              int length, Matches &matches)
{
    scan<GrinmarkAvx2Tier, strict, skip>(matcher, data, length, matches);
}

template<bool strict, bool skip>
GRINMARK_AVX512 __attribute__((flatten)) static void scanAvx512(const GrinmarkMatcher &matcher, const ushort *data,
                                                               int length, Matches &matches)
{
    scan<GrinmarkAvx512Tier, strict, skip>(matcher, data, length, matches);
}
#endif

// Asks for the 64-byte lines `first` to `last` of the size units at text, size > 0:
// none beyond their last byte, and without a branch on the size, which varies from
// call to call. The offset is clamped, not the pointer, which stays inside the text.
template<int first, int last>
static inline void prefetchLines(const QChar *text, int size)
{
    const char *data = reinterpret_cast<const char *>(text);
    for (int line = first; line <= last; ++line)
        __builtin_prefetch(data + std::min(64 * line, 2 * size - 1));
}

// The text of size units at from, with each match's element in place of its needle, to
// `to`, which has room for exactly that.
using Assemble = void (*)(const Matches &, const QChar *, int, QChar *);

// One loop for every tier: copy(to, from, count) copies the pieces, and with askAhead
// the elements are asked for enough matches ahead of their copy that they have come
// in from memory by then. Inlined, so that the copies are inlined too.
template<bool askAhead, typename Copy>
__attribute__((always_inline)) static inline void assemble(const Matches &matches, const QChar *from, int size,
                                                           QChar *to, Copy copy)
{
    int cursor = 0;
    const int count = matches.size();
    for (int k = 0; k < count; ++k) {
        if (askAhead) {
            const Match &ahead = matches[std::min(k + 24, count - 1)];
            prefetchLines<0, 4>(ahead.text, ahead.size);
        }
        const Match &m = matches[k];
        copy(to, from + cursor, m.pos - cursor);
        to += m.pos - cursor;
        copy(to, m.text, m.size);
        to += m.size;
        cursor = m.pos + m.length;
    }
    copy(to, from + cursor, size - cursor);
}

template<bool askAhead>
static void assembleScalar(const Matches &matches, const QChar *from, int size, QChar *to)
{
    assemble<askAhead>(matches, from, size, to, [](QChar *to, const QChar *from, int count) {
        std::memcpy(to, from, count * sizeof(QChar));
    });
}

#ifdef GRINMARK_SCAN_X86
// with the tier's copies
template<bool askAhead>
GRINMARK_AVX512 static void assembleAvx512(const Matches &matches, const QChar *from, int size, QChar *to)
{
    assemble<askAhead>(matches, from, size, to, [](QChar *to, const QChar *from, int count) GRINMARK_AVX512 {
        GrinmarkAvx512Tier::copy(reinterpret_cast<ushort *>(to), reinterpret_cast<const ushort *>(from), count);
    });
}
#endif

// The tier's scans, by strict, then skip, and its assembly of the result, by whether it
// asks for the elements ahead: in one function, the loop without was 3% slower.
struct Scans
{
    Scan m_modes[2][2];
    Assemble m_assemble[2];
};
#define GRINMARK_SCANS(f, a) Scans{{{f<false, false>, f<false, true>}, {f<true, false>, f<true, true>}}, {a<false>, a<true>}}

// Chosen as the library loads, so that a parse reads them without a call or a guard.
static Scans chooseScans()
{
    switch (grinmarkScanTier()) {
#ifdef GRINMARK_SCAN_X86
    case GrinmarkScanTier::Avx512:
        return GRINMARK_SCANS(scanAvx512, assembleAvx512);
    case GrinmarkScanTier::Avx2:
        return GRINMARK_SCANS(scanAvx2, assembleScalar);
    case GrinmarkScanTier::Ssse3:
        return GRINMARK_SCANS(scanSsse3, assembleScalar);
    case GrinmarkScanTier::Sse2:
        return GRINMARK_SCANS(scanSse2, assembleScalar);
#endif
    default:
        return GRINMARK_SCANS(scanScalar, assembleScalar);
    }
}

static const Scans s_scans = chooseScans();

// Inlined, as parse() is into its callers: a chat program parses each message on its
// own, and the calls' saving and restoring of registers showed.
__attribute__((always_inline)) static inline void findEmoticons(const GrinmarkMatcher &matcher, const QString &text,
                                                                GrinmarkTheme::ParseMode mode, Matches &matches)
{
    // Each growth of the list copies it, eight times over on a 2 MB text: room for one
    // emoticon in 64 units is more than most texts need.
    if (text.size() > 64 * matches.capacity())
        matches.reserve(text.size() / 64);
    const Scan scanner = s_scans.m_modes[bool(mode & GrinmarkTheme::StrictParse)][bool(mode & GrinmarkTheme::SkipHTML)];
    scanner(matcher, reinterpret_cast<const ushort *>(text.constData()), text.size(), matches);
}

static GrinmarkTheme::ParseMode effectiveMode(GrinmarkTheme::ParseMode mode)
{
    if (!(mode & (GrinmarkTheme::StrictParse | GrinmarkTheme::RelaxedParse))) {
        // the settings, not the manager; none left during static destruction
        if (const GrinmarkGlobal *global = GrinmarkGlobal::self())
            mode |= global->m_parseMode;
    }
    return mode;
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
    const GrinmarkMatcher &matcher = GrinmarkProviderPrivate::get(d->provider)->matcher();
    Matches matches;
    findEmoticons(matcher, message, effectiveMode(mode), matches);
    int cursor = 0;
    for (const Match &m : matches) {
        if (m.pos > cursor)
            tokens.append(Token(Text, message.mid(cursor, m.pos - cursor)));
        const GrinmarkProvider::Emoticon &e = matcher.m_records.at(m.record);
        tokens.append(Token(Image, e.matchTextEscaped, e.picPath, e.picHTMLCode));
        cursor = m.pos + m.length;
    }
    if (tokens.isEmpty())
        tokens.append(Token(Text, message));
    else if (cursor < message.size())
        tokens.append(Token(Text, message.mid(cursor)));
    return tokens;
}

// parseEmoticons; *fits is false, and the text comes back as it was, when the
// result would be too long for a QString.
__attribute__((always_inline)) static inline QString parse(const GrinmarkProvider *provider, const QString &text,
                                                            GrinmarkTheme::ParseMode mode, const QStringList &exclude,
                                                            bool *fits)
{
    *fits = true;
    // what a text without emoticons gives back: the text itself, without a copy
    if (!provider || text.isEmpty())
        return text;
    // A chat program parses each message once, often long after it came in, so its
    // text is seldom in the cache: its first lines come in while the parse sets up,
    // instead of one after another as the scan reaches them.
    prefetchLines<1, 4>(text.constData(), text.size());
    const GrinmarkMatcher &matcher = GrinmarkProviderPrivate::get(provider)->matcher();
    if (matcher.m_records.isEmpty())
        return text;
    Matches matches;
    findEmoticons(matcher, text, effectiveMode(mode | GrinmarkTheme::SkipHTML), matches);
    if (matches.isEmpty())
        return text;

    // An excluded emoticon stays as it stands in the text, its escaped text: it leaves
    // the list, and the text around it is copied in one piece.
    if (!exclude.isEmpty()) {
        const auto excluded = [&](const Match &m) {
            return exclude.contains(matcher.m_records.at(m.record).matchTextEscaped);
        };
        matches.erase(std::remove_if(matches.begin(), matches.end(), excluded), matches.end());
        if (matches.isEmpty())
            return text;
        matches.m_grow = 0;
        for (const Match &m : matches)
            matches.m_grow += m.size - m.length;
    }
    // 64 bits: millions of elements of a few hundred characters overflow an int
    qint64 size = text.size() + matches.m_grow;
    if (size > s_maxStringSize) {
        qCWarning(GRINMARK_CORE) << "The parsed text would be too long:" << size << "characters; it is left unparsed";
        *fits = false;
        return text;
    }

    QString out(int(size), Qt::Uninitialized);
    s_scans.m_assemble[matcher.m_asksAhead](matches, text.constData(), text.size(), out.data());
    return out;
}

QString GrinmarkTheme::parseEmoticons(const QString &text, ParseMode mode, const QStringList &exclude) const
{
    bool fits;
    return parse(d->provider, text, mode, exclude, &fits);
}

bool GrinmarkTheme::GrinmarkThemeData::parse(const GrinmarkTheme &theme, const QString &text, ParseMode mode,
                                             const QStringList &exclude, QString *result)
{
    bool fits;
    *result = ::parse(theme.d->provider, text, mode, exclude, &fits);
    return fits;
}

bool GrinmarkInternal::parseEmoticons(const GrinmarkTheme &theme, const QString &text, GrinmarkTheme::ParseMode mode,
                                      const QStringList &exclude, QString *result)
{
    return GrinmarkTheme::GrinmarkThemeData::parse(theme, text, mode, exclude, result);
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
