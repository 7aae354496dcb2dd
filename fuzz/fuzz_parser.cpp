// The parser against the reference scan, on a small theme and a text both taken
// from the input: every parse mode and exclude list. What must always hold: the
// tokens are the reference's, the text and image tokens put back together give the
// input, and parseEmoticons equals the tokens rendered with the exclusions.
#include "fuzzsetup.h"
#include "referenceparser.h"

#include <grinmark.h>
#include <grinmarkprovider.h>
#include <grinmarktheme.h>

#include <FuzzedDataProvider.h>

#include <cstring>

namespace {

class FuzzProvider : public GrinmarkProvider
{
public:
    FuzzProvider() { setPreferredEmoticonSize(QSize(8, 8)); } // no picture is read
    void add(const QString &picture, const QStringList &texts)
    {
        addIndexItem(picture, texts);
        addMapItem(picture, texts);
    }
    bool loadTheme(const QString &) override { return false; }
    bool removeEmoticon(const QString &) override { return false; }
    bool addEmoticon(const QString &, const QString &, AddEmoticonOption) override { return false; }
    void saveTheme() override {}
    void newTheme() override {}
};

}

// A byte below 0x80 is that ASCII character, so that markup and emoticons come
// cheap; any other byte takes the next two as one raw UTF-16 code unit, lone
// surrogates and NUL included.
static QString consumeText(FuzzedDataProvider &in, size_t maxBytes)
{
    const std::string bytes = maxBytes ? in.ConsumeRandomLengthString(maxBytes) : in.ConsumeRemainingBytesAsString();
    QString text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes[i]);
        if (b < 0x80) {
            text += QChar(ushort(b));
        } else if (i + 2 < bytes.size()) {
            text += QChar(ushort(uchar(bytes[i + 1]) << 8 | uchar(bytes[i + 2])));
            i += 2;
        }
    }
    return text;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    FuzzProvider provider;
    const int emoticons = in.ConsumeIntegralInRange(0, 12);
    QStringList escapedTexts;
    for (int i = 0; i < emoticons; ++i) {
        QStringList texts;
        const int count = in.ConsumeIntegralInRange(1, 3);
        for (int j = 0; j < count; ++j)
            texts << consumeText(in, 8);
        // pictures shared now and then, so that removal and ties meet
        provider.add(QStringLiteral("/t/p%1.png").arg(in.ConsumeIntegralInRange(0, 5)), texts);
        for (const QString &text : qAsConst(texts))
            escapedTexts << text.toHtmlEscaped();
    }
    const GrinmarkTheme::ParseMode mode(in.ConsumeIntegralInRange(0, 7));
    QStringList exclude;
    for (const QString &text : qAsConst(escapedTexts)) {
        if (in.ConsumeBool())
            exclude << text;
    }
    const QString text = consumeText(in, 0);
    const GrinmarkTheme theme(&provider);

    GrinmarkTheme::ParseMode effective = mode;
    if (!(mode & (GrinmarkTheme::StrictParse | GrinmarkTheme::RelaxedParse)))
        effective |= Grinmark::parseMode();
    const QList<GrinmarkTheme::Token> tokens = theme.tokenize(text, mode);
    fuzzCheck(tokens == referenceTokenize(provider, text, effective), "tokens equal the reference's");

    // put back together: a text token as it stands, an image token as the text it matched
    const bool skip = effective & GrinmarkTheme::SkipHTML;
    const QHash<QChar, QList<GrinmarkProvider::Emoticon>> index = provider.emoticonsIndex();
    int cursor = 0;
    for (const GrinmarkTheme::Token &token : tokens) {
        if (token.type == GrinmarkTheme::Text) {
            fuzzCheck(QStringView(text).mid(cursor, token.text.size()) == token.text, "text token is the input");
            cursor += token.text.size();
            continue;
        }
        fuzzCheck(token.type == GrinmarkTheme::Image, "a token is text or an image");
        // the token carries the escaped text; without SkipHTML the input held the plain one
        QString needle = token.text;
        if (!skip) {
            needle.clear();
            for (const auto &bucket : index) {
                for (const GrinmarkProvider::Emoticon &e : bucket) {
                    if (e.matchTextEscaped == token.text && e.picPath == token.picPath)
                        needle = e.matchText;
                }
            }
        }
        fuzzCheck(!needle.isEmpty() && QStringView(text).mid(cursor).startsWith(needle),
                  "image token stands for the input's text");
        cursor += needle.size();
    }
    fuzzCheck(cursor == text.size(), "tokens cover the whole input");

    QString rendered;
    for (const GrinmarkTheme::Token &token : theme.tokenize(text, mode | GrinmarkTheme::SkipHTML)) {
        if (token.type == GrinmarkTheme::Text)
            rendered += token.text;
        else
            rendered += exclude.contains(token.text) ? token.text : token.picHTMLCode;
    }
    fuzzCheck(theme.parseEmoticons(text, mode, exclude) == rendered, "parseEmoticons renders the tokens");
    return 0;
}
