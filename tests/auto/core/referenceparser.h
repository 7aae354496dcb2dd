/*
 * Splits a message into text and image tokens by trying the provider's emoticons at one position
 * after another. referenceTokenize() first walks the message, carrying the state of tag, link,
 * quote and entity from character to character, and records where each emoticon was found. A
 * second pass turns these records into tokens, with the text between them taken over as it stood.
 * The HTML state is used, and the escaped form of an emoticon compared, only when the mode has
 * SkipHTML.
 */
#ifndef REFERENCEPARSER_H
#define REFERENCEPARSER_H

#include <grinmarkprovider.h>
#include <grinmarktheme.h>

#include <QStringView>
#include <QVector>

#include <algorithm>

using Mode = GrinmarkTheme::ParseMode;
using Tokens = QList<GrinmarkTheme::Token>;

static inline QString unescaped(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    // The ampersand goes last: "&amp;lt;" then ends as "&lt;". Replaced first, it would be
    // unescaped twice, into "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

// The '#' lets a numeric entity such as "&#39;" count as a name; the '&' and ';' around it do not.
static inline bool isEntityNameChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '#';
}

// The scan done the slow, obvious way: copy and sort the bucket at every position.
static inline Tokens referenceTokenize(const GrinmarkProvider &provider, const QString &message, Mode mode)
{
    const bool strict = mode & GrinmarkTheme::StrictParse;
    const bool skip = mode & GrinmarkTheme::SkipHTML;
    struct Found { GrinmarkProvider::Emoticon e; int at; };
    QVector<Found> found;
    // A space stands before the message, so a strict match can start at position 0.
    QChar previous = QLatin1Char(' ');
    bool inTag = false, inLink = false, inEntity = false;
    QChar quote;
    // a quote opens an attribute value when "=" stands before it, HTML spaces between
    const auto afterEquals = [&message](int pos) {
        int i = pos - 1;
        while (i >= 0 && QStringView(u" \t\n\f\r").contains(message.at(i)))
            --i;
        return i >= 0 && message.at(i) == QLatin1Char('=');
    };
    for (int pos = 0; pos < message.size(); ++pos) {
        const QChar c = message.at(pos);
        // Returning from the lambda ends the work on this position only; the assignment to
        // previous below it still runs.
        [&] {
            if (skip) {
                if (!inTag && c == QLatin1Char('<')) {
                    inTag = true;
                    inEntity = false;
                    return;
                }
                if (inTag) {
                    if (!quote.isNull()) {
                        // Only the kind of quote that opened the value closes it, and a '>' inside
                        // the value does not end the tag.
                        if (c == quote)
                            quote = QChar();
                    } else if (c == QLatin1Char('>')) {
                        inTag = false;
                        // "</a>" has its 'a' right before the '>', and that ends the link.
                        if (previous == QLatin1Char('a'))
                            inLink = false;
                    } else if (c == QLatin1Char('a') && previous == QLatin1Char('<')) {
                        inLink = true;
                    } else if ((c == QLatin1Char('"') || c == QLatin1Char('\'')) && afterEquals(pos)) {
                        quote = c;
                    }
                    return;
                }
                if (c == QLatin1Char('&'))
                    inEntity = true;
                else if (!isEntityNameChar(c))
                    inEntity = false;
            }
            if (inLink)
                return;
            if (strict && !previous.isSpace() && previous != QLatin1Char('>'))
                return;
            const auto index = provider.emoticonsIndex();
            if (!index.contains(c))
                return;
            auto bucket = index.value(c);
            // Longest first, so that ":))" is tried before ":)"; the stable sort keeps the
            // bucket's order among equal lengths.
            std::stable_sort(bucket.begin(), bucket.end(), [skip](const auto &a, const auto &b) {
                return (skip ? a.matchTextEscaped : a.matchText).size() > (skip ? b.matchTextEscaped : b.matchText).size();
            });
            for (const GrinmarkProvider::Emoticon &e : qAsConst(bucket)) {
                const QString &needle = skip ? e.matchTextEscaped : e.matchText;
                // Near the end of the message mid() gives fewer characters than the needle has, so
                // the comparison fails without a check of the range.
                if (QStringView(message).mid(pos, needle.size()) != needle)
                    continue;
                if (strict && pos + needle.size() < message.size()) {
                    const QChar n = message.at(pos + needle.size());
                    // A wrong right edge ends the search in the bucket: with ":))" and ":)" both
                    // known, ":))x" gives no image at all in strict mode.
                    if (n != QLatin1Char('<') && n != QLatin1Char('&') && n != QChar(0) && !n.isSpace())
                        break;
                }
                found.append({e, pos});
                // The loop adds the last step. Note that previous then becomes the first character
                // of the match, not its last.
                pos += needle.size() - 1;
                return;
            }
            if (inEntity) {
                // Without a ';' this is -1 and name is false. If '&' has a bucket but nothing in
                // it matches "&quot;)", pos goes from 0 to 5, so the ';' cannot start a ";)".
                const int end = message.indexOf(QLatin1Char(';'), pos);
                bool name = end > pos;
                for (int i = pos + 1; name && i < end; ++i)
                    name = isEntityNameChar(message.at(i));
                inEntity = false;
                if (name)
                    pos = end;
                else if (pos + 1 < message.size() && message.at(pos + 1) != QLatin1Char('<'))
                    ++pos; // passed over, unless it opens a tag
            }
        }();
        previous = c;
    }
    Tokens tokens;
    int cursor = 0;
    for (const Found &f : qAsConst(found)) {
        if (f.at > cursor)
            tokens.append(GrinmarkTheme::Token(GrinmarkTheme::Text, message.mid(cursor, f.at - cursor)));
        tokens.append(GrinmarkTheme::Token(GrinmarkTheme::Image, f.e.matchTextEscaped, f.e.picPath, f.e.picHTMLCode));
        // The cursor moves by the length that was matched in the message, which differs from the
        // token's escaped text when SkipHTML is off.
        cursor = f.at + (skip ? f.e.matchTextEscaped : f.e.matchText).size();
    }
    // An empty message still gives one token, an empty text.
    if (tokens.isEmpty() || cursor < message.size())
        tokens.append(GrinmarkTheme::Token(GrinmarkTheme::Text, message.mid(cursor)));
    return tokens;
}

#endif
