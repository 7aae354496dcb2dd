#include "pidginemoticons.h"
#include "pidgin_debug.h"

#include "latin1literal.h"

#include "savefile.h"
#include "themepicture.h"
#include "xmlcheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextCodec>

#include <algorithm>

static constexpr QLatin1String s_defaultHeader = latin1Literal("[default]");

static bool isComment(const QString &line)
{
    return line.startsWith(QLatin1Char('#'));
}

static bool isSectionHeader(const QString &line, QStringRef *name)
{
    const QStringRef trimmed = line.leftRef(-1).trimmed();
    if (trimmed.size() < 2 || trimmed.at(0) != QLatin1Char('[') || trimmed.at(trimmed.size() - 1) != QLatin1Char(']'))
        return false;
    *name = trimmed.mid(1, trimmed.size() - 2);
    return true;
}

static bool isDefaultSection(const QStringRef &name)
{
    return QStringRef::compare(name, QLatin1String("default"), Qt::CaseInsensitive) == 0;
}

// Splits at every run of whitespace; a blank at either end gives an empty token there.
static QStringList splitAtWhitespace(const QString &line)
{
    QStringList tokens;
    int start = 0;
    int i = 0;
    while (i < line.size()) {
        if (!line.at(i).isSpace()) {
            ++i;
            continue;
        }
        tokens << line.mid(start, i - start);
        while (i < line.size() && line.at(i).isSpace())
            ++i;
        start = i;
    }
    tokens << line.mid(start);
    return tokens;
}

// How the reader takes an emoticon line; false for a "!" with nothing after it.
static bool readEmoticonLine(const QString &line, QString *picture, QStringList *texts)
{
    const QStringList tokens = splitAtWhitespace(line);
    int first = 0;
    if (tokens.at(0) == QLatin1String("!")) {
        if (tokens.size() < 2)
            return false;
        first = 1;
    }
    *picture = tokens.at(first);
    texts->clear();
    for (int i = first + 1; i < tokens.size(); ++i) {
        if (!tokens.at(i).isEmpty())
            texts->append(tokens.at(i));
    }
    return true;
}

// Removal splits a line at single blanks only.
static bool removalPictureName(const QString &line, QStringRef *name)
{
    const int end = line.indexOf(QLatin1Char(' '));
    *name = line.leftRef(end);
    if (*name != QLatin1String("!"))
        return true;
    if (end < 0)
        return false;
    const int next = line.indexOf(QLatin1Char(' '), end + 1);
    *name = line.midRef(end + 1, next < 0 ? -1 : next - end - 1);
    return true;
}

// A line the next load would read as a comment, a header or another picture would
// lose the emoticon, and a line break would let the text add lines of its own.
static bool readsBackAs(const QString &line, const QString &pictureName)
{
    QStringRef header;
    QString picture;
    QStringList texts;
    return !pictureName.isEmpty() && !line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r'))
        && !isComment(line) && !isSectionHeader(line, &header) && readEmoticonLine(line, &picture, &texts)
        && picture == pictureName;
}

PidginEmoticons::PidginEmoticons(QObject *parent, const QVariantList &args)
    : GrinmarkProvider(parent)
{
    Q_UNUSED(args)
}

PidginEmoticons::~PidginEmoticons() = default;

bool PidginEmoticons::loadTheme(const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        qCWarning(GRINMARK_PLUGIN_PIDGIN) << path << "doesn't exist!";
        return false;
    }
    setThemePath(path);
    // Lines left by an earlier load, or by a read that gave up, must never be saved
    // over this file.
    m_text.clear();
    m_fileState = FileState::NotRead;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(GRINMARK_PLUGIN_PIDGIN) << path << "can't be open ReadOnly!";
        return false;
    }
    // the size of a pipe or a growing file is unknown beforehand
    const qint64 maxSize = GrinmarkShared::s_maxXmlFileSize;
    const QByteArray data = file.size() > maxSize ? QByteArray() : file.read(maxSize + 1);
    if (file.size() > maxSize || data.size() > maxSize) {
        qCWarning(GRINMARK_PLUGIN_PIDGIN) << path << "refused:" << QStringLiteral("the file is larger than 8 MiB");
        return false;
    }
    if (file.error() != QFileDevice::NoError) {
        qCWarning(GRINMARK_PLUGIN_PIDGIN) << path << "can't be read:" << file.errorString();
        return false;
    }
    file.close();

    QTextCodec::ConverterState state;
    QTextCodec *codec = QTextCodec::codecForUtfText(data, QTextCodec::codecForLocale());
    QString content = codec->toUnicode(data.constData(), data.size(), &state);
    const bool lossy = state.invalidChars > 0 || state.remainingChars > 0;
    // the decoder holds back a sequence that the file cut off
    if (state.remainingChars > 0)
        content += QChar(QChar::ReplacementCharacter);
    if (lossy)
        qCDebug(GRINMARK_PLUGIN_PIDGIN) << path << "is not in the encoding" << codec->name() << "and will not be saved";

    m_text = content.split(QLatin1Char('\n'));
    // a final line feed ends the last line rather than starting another
    if (m_text.constLast().isEmpty())
        m_text.removeLast();
    for (QString &line : m_text) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }

    bool inDefault = false;
    int skipped = 0;
    QStringRef section;
    QString picture;
    QStringList texts;
    for (const QString &line : qAsConst(m_text)) {
        if (line.isEmpty() || isComment(line))
            continue;
        if (isSectionHeader(line, &section)) {
            inDefault = isDefaultSection(section);
            continue;
        }
        if (!inDefault || !readEmoticonLine(line, &picture, &texts)) {
            ++skipped;
            continue;
        }
        // A picture that is not there still lists its texts, under the empty path.
        // Indexed, they would become empty <img> elements that hide the text.
        const QString found = GrinmarkShared::findThemePicture(themeName(), picture);
        if (!found.isEmpty())
            addIndexItem(found, texts);
        addMapItem(found, texts);
    }
    if (skipped)
        qCDebug(GRINMARK_PLUGIN_PIDGIN) << path << "skipped" << skipped << "lines outside the default section";
    m_fileState = lossy ? FileState::ReadWithLoss : FileState::Read;
    return true;
}

bool PidginEmoticons::addEmoticon(const QString &emo, const QString &text, AddEmoticonOption option)
{
    const QString name = QFileInfo(emo).fileName();
    const QString line = name + QLatin1Char(' ') + text;
    if (!readsBackAs(line, name)) {
        qCWarning(GRINMARK_PLUGIN_PIDGIN) << "A theme file can't hold the picture" << name << "with the text" << text;
        return false;
    }
    if (!GrinmarkShared::copyIntoThemeIfAsked(option == Copy, themePath(), GRINMARK_PLUGIN_PIDGIN,
                                              [&] { return copyEmoticon(emo); }))
        return false;
    const QStringList parts = text.split(QLatin1Char(' '));
    const auto header = std::find_if(m_text.begin(), m_text.end(), [](const QString &l) {
        return l.compare(s_defaultHeader, Qt::CaseInsensitive) == 0;
    });
    if (header == m_text.end())
        return false;
    // the newest emoticon comes first in the section
    m_text.insert(header + 1, line);
    addIndexItem(emo, parts);
    addMapItem(emo, parts);
    return true;
}

bool PidginEmoticons::removeEmoticon(const QString &emo)
{
    const QStringList parts = emo.split(QLatin1Char(' '));
    const QHash<QString, QStringList> map = emoticonsMap();
    const auto entry = std::find(map.cbegin(), map.cend(), parts);
    if (entry == map.cend())
        return false;
    const QString picture = entry.key();
    const QString name = QFileInfo(picture).fileName();
    // a picture that was not found has no name to find its line by; an empty one
    // would match a stray "!" line instead
    if (name.isEmpty())
        return false;

    bool inDefault = false;
    QStringRef section;
    QStringRef lineName;
    for (int i = 0; i < m_text.size(); ++i) {
        const QString &line = m_text.at(i);
        if (line.isEmpty() || isComment(line))
            continue;
        if (isSectionHeader(line, &section)) {
            inDefault = isDefaultSection(section);
            continue;
        }
        if (!inDefault || !removalPictureName(line, &lineName) || lineName != name)
            continue;
        m_text.removeAt(i);
        // The map keeps the picture, as the theme's list of pictures; only the
        // parser stops finding its texts.
        removeIndexItem(picture, parts);
        return true;
    }
    return false;
}

void PidginEmoticons::saveTheme()
{
    const QString target = themePath() + QLatin1Char('/') + fileName();
    const QString error = writeTheme(target);
    setProperty(GrinmarkShared::s_saveErrorProperty, error);
}

QString PidginEmoticons::writeTheme(const QString &target)
{
    if (!QFile::exists(target)) {
        qCWarning(GRINMARK_PLUGIN_PIDGIN) << target << "doesn't exist!";
        return QStringLiteral("the file does not exist");
    }
    if (m_fileState == FileState::NotRead) {
        qCWarning(GRINMARK_PLUGIN_PIDGIN) << target << "was not loaded, not saving over it";
        return QStringLiteral("the theme was not loaded");
    }
    if (m_fileState == FileState::ReadWithLoss) {
        qCWarning(GRINMARK_PLUGIN_PIDGIN) << target << "was not read without loss, not saving over it";
        return QStringLiteral("the theme was not read without loss");
    }

    QStringList lines = m_text;
    const auto isIcon = [](const QString &l) { return l.startsWith(QLatin1String("Icon="), Qt::CaseInsensitive); };
    if (std::none_of(lines.cbegin(), lines.cend(), isIcon)) {
        const auto description = std::find_if(lines.begin(), lines.end(), [](const QString &l) {
            return l.startsWith(QLatin1String("Description="), Qt::CaseInsensitive);
        });
        const QHash<QString, QStringList> map = emoticonsMap();
        const QString icon = map.isEmpty() ? QString() : QFileInfo(map.constBegin().key()).fileName();
        lines.insert(description == lines.end() ? lines.begin() : description + 1, QLatin1String("Icon=") + icon);
    }

    const QString content = lines.join(QLatin1Char('\n'));
    QTextCodec *codec = QTextCodec::codecForLocale();
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QByteArray data = codec->fromUnicode(content.constData(), content.size(), &state);
    QString error;
    if (state.invalidChars > 0) {
        error = QLatin1String("the encoding ") + QString::fromLatin1(codec->name())
            + QLatin1String(" can't hold every character");
    } else if (GrinmarkShared::writeThemeFile(target, data, &error)) {
        // the icon line is kept, so later saves do not add another
        m_text = lines;
        return QString();
    }
    if (error.isEmpty())
        error = QStringLiteral("the file could not be written");
    qCWarning(GRINMARK_PLUGIN_PIDGIN) << target << "can't open WriteOnly!" << error;
    return error;
}

void PidginEmoticons::newTheme()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1String("/emoticons/") + themeName();
    QDir().mkpath(dir);
    const QString path = dir + QLatin1String("/theme");
    const QString content = QLatin1String("Name=") + themeName() + QLatin1String("\nDescription=") + themeName()
        + QLatin1String("\nAuthor=\n\n") + s_defaultHeader + QLatin1Char('\n');
    QString error;
    if (!GrinmarkShared::writeThemeFile(path, content.toUtf8(), &error))
        qCWarning(GRINMARK_PLUGIN_PIDGIN) << path << "can't open WriteOnly!" << error;
}
