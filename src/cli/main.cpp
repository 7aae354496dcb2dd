// grinmark: parse text with an emoticon theme, list, show, pick, create, edit and install themes.
#include <grinmark.h>
#include <grinmarktheme.h>
#include <grinmarkinternal_p.h>
#include <grinmarkplugins_p.h>
#include <grinmarkthememodel.h>

#include <vxpluginloader.h>
#include <vxpluginmetadata.h>
#include <vxservice.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// Scripts can tell a wrong command line (2) from a command that was understood but did not succeed
// (1). Every run function returns one of these, and main() passes it on as the program's exit
// status.
enum ExitCode {
    Success = 0,
    Failure = 1,
    UsageError = 2,
};

// One row of s_commands. main() compares name with the first argument and hands run the arguments
// after it, so run never sees its own command name; parseArguments() puts it back for the parser.
struct Command
{
    const char *name;
    const char *summary;
    int (*run)(const QStringList &args);
};

}

// The library reports failures only in its log: keep what it says, so that a failure
// is told in one line with its cause, and pass it on after a success.
static QStringList s_libraryMessages;

// Debug and info messages go straight to standard error. Warnings and worse wait in
// s_libraryMessages until fail() takes the last one as its cause or flushLibraryMessages() prints
// them all.
static void collectMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg) {
        std::fprintf(stderr, "%s: %s\n", context.category, qUtf8Printable(message));
        return;
    }
    s_libraryMessages << message;
}

// The output is UTF-8 whatever the locale. It is written by length, so a NUL inside the text does
// not cut it short.
static void write(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

// Empties the list after printing, so that no message is told twice or taken for the cause of a
// later failure.
static void flushLibraryMessages()
{
    for (const QString &message : qAsConst(s_libraryMessages))
        write(stderr, QStringLiteral("grinmark: ") + message + QLatin1Char('\n'));
    s_libraryMessages.clear();
}

static QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Returns Failure so that a caller can report and leave in one statement. Only the last message
// held is named as the cause; the earlier ones are dropped with it, so that a second failure in
// the same run does not inherit them.
static int fail(const QString &what)
{
    QString line = QStringLiteral("grinmark: ") + what;
    // With "no theme named "x"" as what and "m" as the last message held, the line reads:
    // grinmark: no theme named "x": m
    if (!s_libraryMessages.isEmpty())
        line += QStringLiteral(": ") + s_libraryMessages.constLast();
    s_libraryMessages.clear();
    write(stderr, line + QLatin1Char('\n'));
    return Failure;
}

// An empty command stands for the program itself. For example, usage("list", "takes no arguments")
// prints "grinmark list: takes no arguments (see grinmark list --help)".
static int usage(const QString &command, const QString &problem)
{
    const QString prefix = command.isEmpty() ? QStringLiteral("grinmark") : QStringLiteral("grinmark ") + command;
    write(stderr, prefix + QStringLiteral(": ") + problem + QStringLiteral(" (see ") + prefix
              + QStringLiteral(" --help)\n"));
    return UsageError;
}

// Parses a subcommand's arguments; returns false when the command is done (help or a
// usage error) and *code says how it ended.
static bool parseArguments(QCommandLineParser &parser, const QString &command, const QString &description,
                           const QString &syntax, const QStringList &args, int *code)
{
    parser.setApplicationDescription(description);
    const QCommandLineOption help = parser.addHelpOption();
    // The command is declared as the first positional argument so that it stands in the help's
    // usage line, before the syntax of its own arguments. positional() takes it off again.
    parser.addPositionalArgument(command, QString(), command + (syntax.isEmpty() ? QString() : QLatin1Char(' ') + syntax));
    // parse() reports an error by its result, where process() would end the program itself. It
    // takes the first entry of the list for the program's name, so one has to be put in front.
    if (!parser.parse(QStringList{QStringLiteral("grinmark"), command} + args)) {
        *code = usage(command, parser.errorText());
        return false;
    }
    if (parser.isSet(help)) {
        // Qt names the program by its full path and lists the command as an argument
        QStringList lines = parser.helpText().split(QLatin1Char('\n'));
        lines[0].replace(QRegularExpression(QStringLiteral("^Usage: \\S+")), QStringLiteral("Usage: grinmark"));
        lines.removeAll(QStringLiteral("  ") + command);
        const int arguments = lines.indexOf(QStringLiteral("Arguments:"));
        if (arguments >= 0 && lines.value(arguments + 1).isEmpty())
            lines.erase(lines.begin() + arguments - 1, lines.begin() + arguments + 1);
        write(stdout, lines.join(QLatin1Char('\n')));
        *code = Success;
        return false;
    }
    // *code is left untouched here, so the caller goes on with the Success it started from.
    return true;
}

// Needs a parser that parseArguments() has filled: the first positional argument is then the
// command's name, and the user's own follow it.
static QStringList positional(const QCommandLineParser &parser)
{
    return parser.positionalArguments().mid(1);
}

// Nothing here keeps the result, so each call searches again.
static QVector<VxPluginMetaData> providerPlugins()
{
    return VxPluginLoader::findPlugins(GrinmarkPlugins::pluginNamespace());
}

// Comes from the plugin's metadata. A plugin without the key gives an empty string, which
// installedFormats() filters out.
static QString formatOf(const VxPluginMetaData &plugin)
{
    return plugin.rawData().value(GrinmarkPlugins::fileNameKey()).toString();
}

// The formats of the installed providers, by the file name each one claims.
static QStringList installedFormats()
{
    QStringList formats;
    for (const VxPluginMetaData &plugin : providerPlugins())
        formats << formatOf(plugin);
    formats.removeAll(QString());
    // Several providers may claim the same file name; providerFor() decides between them.
    formats.removeDuplicates();
    formats.sort(Qt::CaseInsensitive);
    return formats;
}

// The provider of format that the manager would load it with: the highest priority.
static VxPluginMetaData providerFor(const QString &format)
{
    // Stays invalid when no installed provider claims the format. The callers test for that and go
    // to noProvider().
    VxPluginMetaData provider;
    int priority = 0;
    for (const VxPluginMetaData &plugin : providerPlugins()) {
        const int rank = plugin.rawData().value(GrinmarkPlugins::priorityKey()).toInt();
        // The first match is taken whatever its priority, so that one of 0 or below counts as
        // well. After that only a higher rank replaces it: of the ranks 5, 9 and 9, the first 9 is
        // kept.
        if (formatOf(plugin) == format && (!provider.isValid() || rank > priority)) {
            provider = plugin;
            priority = rank;
        }
    }
    return provider;
}

static QString formatHelp()
{
    return QStringLiteral("The file format, one of the installed: ") + installedFormats().join(QStringLiteral(", ")) + QLatin1Char('.');
}

// A plain failure, not a usage error: whether the same command line works depends on the providers
// installed.
static int noProvider(const QString &format)
{
    return fail(QStringLiteral("no provider for the format ") + quoted(format) + QStringLiteral(" is installed; installed: ")
                + installedFormats().join(QStringLiteral(", ")));
}

// Sets *code only on failure, together with the message, so a caller just returns its code when
// the theme is null. A theme that is not null may still come from a file that was read only in
// part; runCheck() looks at the library's messages for that.
static GrinmarkTheme loadTheme(const Grinmark &manager, const QString &name, int *code)
{
    const GrinmarkTheme theme = manager.theme(name);
    if (theme.isNull())
        *code = fail(QStringLiteral("no theme named ") + quoted(name));
    return theme;
}

// A false result has to end the command as a failure: without it an edit that never reached the
// disk would pass for a success.
static bool saveTheme(GrinmarkTheme &theme)
{
    return GrinmarkInternal::save(theme);
}

// The options are all checked before the text is fetched, so a wrong call is refused at once
// instead of waiting for standard input.
static int runParse(const QStringList &args)
{
    QCommandLineParser parser;
    const QCommandLineOption themeOption(QStringLiteral("theme"), QStringLiteral("Use this theme instead of the current one."),
                                         QStringLiteral("NAME"));
    const QCommandLineOption strict(QStringLiteral("strict"), QStringLiteral("Only emoticons set off by whitespace or markup."));
    const QCommandLineOption relaxed(QStringLiteral("relaxed"), QStringLiteral("Emoticons anywhere, also inside words."));
    const QCommandLineOption html(QStringLiteral("html"), QStringLiteral("The input is HTML already; do not escape it."));
    const QCommandLineOption exclude(QStringLiteral("exclude"),
                                     QStringLiteral("Leave this emoticon as text, written as the theme lists it (repeatable)."),
                                     QStringLiteral("TEXT"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Give every picture this size in pixels."),
                                  QStringLiteral("WxH"));
    parser.addOptions({themeOption, strict, relaxed, html, exclude, size});
    int code = Success;
    if (!parseArguments(parser, QStringLiteral("parse"),
                        QStringLiteral("Prints TEXT (the words joined by spaces, or standard input) as HTML with "
                                       "the theme's emoticons as pictures. Without --strict or --relaxed the "
                                       "user's parse mode applies. Put -- before a text that begins with -."),
                        QStringLiteral("[TEXT...]"), args, &code))
        return code;

    if (parser.isSet(strict) && parser.isSet(relaxed))
        return usage(QStringLiteral("parse"), QStringLiteral("--strict and --relaxed exclude each other"));
    // Stays in place when neither option is given, and leaves the choice between strict and
    // relaxed to the user's stored setting.
    GrinmarkTheme::ParseMode mode = GrinmarkTheme::DefaultParse;
    if (parser.isSet(strict))
        mode = GrinmarkTheme::StrictParse;
    else if (parser.isSet(relaxed))
        mode = GrinmarkTheme::RelaxedParse;

    Grinmark manager;
    if (parser.isSet(size)) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$")).match(parser.value(size));
        if (!match.hasMatch())
            return usage(QStringLiteral("parse"), QStringLiteral("--size wants WIDTHxHEIGHT, such as 24x24"));
        // Set before loadTheme() below, so that the theme comes from a manager that knows the size
        // already.
        manager.setPreferredEmoticonSize(QSize(match.captured(1).toInt(), match.captured(2).toInt()));
    }
    // the parser's exclusions are escaped texts, as they stand in HTML
    QStringList excluded;
    // The user writes <3 as the theme lists it; the parser compares with &lt;3. This holds with
    // --html too, where the input is escaped already.
    for (const QString &text : parser.values(exclude))
        excluded << text.toHtmlEscaped();

    QString text;
    bool newline = true;
    const QStringList words = positional(parser);
    if (!words.isEmpty()) {
        // The shell has split the text into words, so a run of unquoted blanks between them comes
        // out as a single space.
        text = words.join(QLatin1Char(' '));
    } else {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read standard input"));
        const QByteArray bytes = in.readAll();
        // with its size: the QByteArray overload stops at the first NUL
        text = QString::fromUtf8(bytes.constData(), bytes.size());
        newline = false; // standard input keeps its own line ends
    }

    const QString name = parser.isSet(themeOption) ? parser.value(themeOption) : Grinmark::currentThemeName();
    const GrinmarkTheme theme = loadTheme(manager, name, &code);
    if (theme.isNull())
        return code;
    QString parsed;
    // Without --html the text is plain, and a bare "<" or "&" in it would be read as markup in the
    // output.
    if (!GrinmarkInternal::parseEmoticons(theme, parser.isSet(html) ? text : text.toHtmlEscaped(), mode, excluded,
                                          &parsed))
        return fail(QStringLiteral("cannot parse the text"));
    // in slices: UTF-8 of a string of a billion characters does not fit into one QByteArray
    const int slice = 1 << 20;
    for (int at = 0; at < parsed.size();) {
        int n = qMin(slice, parsed.size() - at);
        // A surrogate pair must stay in one slice, since each half alone would be converted to a
        // replacement character. If the unit at index 1048575 is a high surrogate, the first slice
        // ends before it and the next begins with the whole pair. Only a slice with more text
        // after it is shortened, and such a slice is full, so n stays above zero and the loop
        // moves on.
        if (at + n < parsed.size() && parsed.at(at + n - 1).isHighSurrogate())
            --n;
        write(stdout, parsed.mid(at, n));
        at += n;
    }
    if (newline)
        write(stdout, QStringLiteral("\n"));
    return Success;
}

static int runList(const QStringList &args)
{
    QCommandLineParser parser;
    int code = Success;
    if (!parseArguments(parser, QStringLiteral("list"),
                        QStringLiteral("Prints the installed themes, the user's first; a theme installed for the "
                                       "user and system-wide is listed twice."),
                        QString(), args, &code))
        return code;
    if (!positional(parser).isEmpty())
        return usage(QStringLiteral("list"), QStringLiteral("takes no arguments"));
    // With no theme installed this prints nothing and still succeeds.
    for (const QString &name : Grinmark::themeList())
        write(stdout, name + QLatin1Char('\n'));
    return Success;
}

static int runShow(const QStringList &args)
{
    QCommandLineParser parser;
    int code = Success;
    if (!parseArguments(parser, QStringLiteral("show"),
                        QStringLiteral("Prints each emoticon of the theme (the current one without NAME): its "
                                       "picture, a tab and its texts."),
                        QStringLiteral("[NAME]"), args, &code))
        return code;
    const QStringList names = positional(parser);
    if (names.size() > 1)
        return usage(QStringLiteral("show"), QStringLiteral("takes at most one theme name"));
    Grinmark manager;
    const GrinmarkTheme theme = loadTheme(manager, names.isEmpty() ? Grinmark::currentThemeName() : names.first(), &code);
    if (theme.isNull())
        return code;
    const QHash<QString, QStringList> map = theme.emoticonsMap();
    QStringList pictures = map.keys();
    // A QHash has no fixed order; sorting by path makes the output the same on every run.
    std::sort(pictures.begin(), pictures.end());
    // What follows the tab is the form in which runRemove() wants its TEXT.
    for (const QString &picture : qAsConst(pictures))
        write(stdout, picture + QLatin1Char('\t') + map.value(picture).join(QLatin1Char(' ')) + QLatin1Char('\n'));
    return Success;
}

static int runCurrent(const QStringList &args)
{
    QCommandLineParser parser;
    int code = Success;
    if (!parseArguments(parser, QStringLiteral("current"),
                        QStringLiteral("Prints the current theme on one line and the parse mode (1 strict, 2 relaxed, "
                                       "plus 4 for skipping HTML) on the next."),
                        QString(), args, &code))
        return code;
    if (!positional(parser).isEmpty())
        return usage(QStringLiteral("current"), QStringLiteral("takes no arguments"));
    // The mode is printed as the sum of its flags: relaxed with HTML skipped is 2 + 4 = 6. The
    // theme is not loaded here, so its name is printed even if it could not be.
    write(stdout, Grinmark::currentThemeName() + QLatin1Char('\n') + QString::number(int(Grinmark::parseMode()))
              + QLatin1Char('\n'));
    return Success;
}

static int runUse(const QStringList &args)
{
    QCommandLineParser parser;
    int code = Success;
    if (!parseArguments(parser, QStringLiteral("use"),
                        QStringLiteral("Makes NAME the current theme of every program of the user."),
                        QStringLiteral("NAME"), args, &code))
        return code;
    const QStringList names = positional(parser);
    if (names.size() != 1)
        return usage(QStringLiteral("use"), QStringLiteral("wants one theme name"));
    // the library stores any name; a name that loads nothing would leave the user without emoticons
    Grinmark manager;
    if (loadTheme(manager, names.first(), &code).isNull())
        return code;
    // The stored setting is touched only after the theme has loaded, so a mistyped name leaves the
    // earlier choice in force.
    if (!GrinmarkInternal::setTheme(names.first()))
        return fail(QStringLiteral("could not store the current theme"));
    return Success;
}

static int runMode(const QStringList &args)
{
    QCommandLineParser parser;
    const QCommandLineOption skipHtml(QStringLiteral("skip-html"),
                                      QStringLiteral("Treat text as HTML: leave tags, link texts and entities alone."));
    parser.addOption(skipHtml);
    int code = Success;
    if (!parseArguments(parser, QStringLiteral("mode"),
                        QStringLiteral("Sets the parse mode of every program of the user."),
                        QStringLiteral("strict|relaxed"), args, &code))
        return code;
    const QStringList words = positional(parser);
    if (words.size() != 1 || (words.first() != QLatin1String("strict") && words.first() != QLatin1String("relaxed")))
        return usage(QStringLiteral("mode"), QStringLiteral("wants strict or relaxed"));
    // Built from the arguments alone: without --skip-html the mode handed on lacks that flag,
    // whatever was stored before.
    GrinmarkTheme::ParseMode mode =
        words.first() == QLatin1String("strict") ? GrinmarkTheme::StrictParse : GrinmarkTheme::RelaxedParse;
    if (parser.isSet(skipHtml))
        mode |= GrinmarkTheme::SkipHTML;
    if (!GrinmarkInternal::setParseMode(mode))
        return fail(QStringLiteral("could not store the parse mode"));
    return Success;
}

static int runNew(const QStringList &args)
{
    QCommandLineParser parser;
    const QCommandLineOption format(QStringLiteral("format"), formatHelp() + QStringLiteral(" The default: emoticons.xml."),
                                    QStringLiteral("FORMAT"), QStringLiteral("emoticons.xml"));
    parser.addOption(format);
    int code = Success;
    if (!parseArguments(parser, QStringLiteral("new"),
                        QStringLiteral("Creates an empty theme in the user's theme directory."),
                        QStringLiteral("NAME"), args, &code))
        return code;
    const QStringList names = positional(parser);
    if (names.size() != 1)
        return usage(QStringLiteral("new"), QStringLiteral("wants one theme name"));
    const QString name = names.first();

    // Looked up before anything is created, so that an unknown format leaves no trace on the disk.
    const VxPluginMetaData provider = providerFor(parser.value(format));
    if (!provider.isValid())
        return noProvider(parser.value(format));
    // Where the new theme's file has to appear. The path serves twice: before the creation, to
    // refuse a theme that is there already, and after it, to see that the file was really written.
    const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/emoticons/") + name + QLatin1Char('/') + parser.value(format);
    if (QFile::exists(file))
        return fail(QStringLiteral("the theme ") + quoted(name) + QStringLiteral(" exists already: ") + file);

    Grinmark manager;
    // A theme object alone does not prove success; its file must be on the disk as well.
    if (manager.newTheme(name, VxService::fromPluginMetaData(provider)).isNull() || !QFile::exists(file))
        return fail(QStringLiteral("could not create the theme ") + quoted(name));
    return Success;
}

// A file name not yet taken in dir nor in taken, made from name.
static QString freeName(const QString &dir, const QString &name, const QSet<QString> &taken)
{
    const QFileInfo info(name);
    QString candidate = name;
    // Counting starts at 2: if smile.png is taken, smile-2.png is tried, then smile-3.png. The
    // number goes before the last dot only, so a.b.png becomes a.b-2.png, and a name without a
    // suffix gets it at the end.
    for (int n = 2; taken.contains(candidate) || QFileInfo::exists(dir + QLatin1Char('/') + candidate); ++n) {
        candidate = info.completeBaseName() + QLatin1Char('-') + QString::number(n)
            + (info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix());
    }
    return candidate;
}

// Works in stages: check the arguments, create an empty target, copy and add each picture, save,
// then read the new theme back and compare. The target is in the user's theme directory from the
// second stage on, so every failure after its creation has to go through the lambda failed, which
// removes it.
static int runConvert(const QStringList &args)
{
    QCommandLineParser parser;
    const QCommandLineOption format(QStringLiteral("format"), formatHelp(), QStringLiteral("FORMAT"));
    parser.addOption(format);
    int code = Success;
    if (!parseArguments(parser, QStringLiteral("convert"),
                        QStringLiteral("Creates NEWNAME in the user's theme directory, in another format, with every "
                                       "emoticon of THEME: its pictures are copied, its texts kept in order. Fails, "
                                       "leaving nothing behind, when the format cannot keep them all."),
                        QStringLiteral("THEME NEWNAME --format FORMAT"), args, &code))
        return code;
    const QStringList names = positional(parser);
    if (names.size() != 2)
        return usage(QStringLiteral("convert"), QStringLiteral("wants a theme and a new name"));
    // Unlike in runNew(), there is no default format.
    if (!parser.isSet(format))
        return usage(QStringLiteral("convert"), QStringLiteral("wants --format, one of: ") + installedFormats().join(QStringLiteral(", ")));
    const QString &name = names.at(1);
    const VxPluginMetaData provider = providerFor(parser.value(format));
    if (!provider.isValid())
        return noProvider(parser.value(format));

    Grinmark manager;
    // Loaded before the target is created, so a wrong source name leaves nothing to clean up.
    const GrinmarkTheme source = loadTheme(manager, names.at(0), &code);
    if (source.isNull())
        return code;
    // in any format and any data directory: a new theme would shadow or be shadowed by it
    if (Grinmark::themeList().contains(name))
        return fail(QStringLiteral("the theme ") + quoted(name) + QStringLiteral(" exists already"));
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/emoticons/") + name;
    if (manager.newTheme(name, VxService::fromPluginMetaData(provider)).isNull()
        || !QFile::exists(dir + QLatin1Char('/') + parser.value(format)))
        return fail(QStringLiteral("could not create the theme ") + quoted(name));
    // from here on the directory is this command's own, to remove again on failure
    const auto failed = [&dir](const QString &what) {
        // This deletes the whole directory, which is right only because the checks above have
        // refused a name that any installed theme has. Do not call it earlier.
        QDir(dir).removeRecursively();
        return fail(what);
    };
    const QString failure = QStringLiteral("could not convert the theme ") + quoted(names.at(0));
    GrinmarkTheme target = manager.theme(name);
    // The manager finds a theme by name, not by format. Another file name here would mean that the
    // edits below go into a file of a format that was not asked for.
    if (target.isNull() || target.fileName() != parser.value(format))
        return failed(failure);

    // pictures from sub-directories meet in the new theme's one directory
    const QHash<QString, QStringList> map = source.emoticonsMap();
    // Sorted so that the order of adding, and the choice of which of two equal file names is
    // changed, are the same on every run: of x/a.png and y/a.png, the first stays a.png and the
    // second becomes a-2.png.
    QStringList pictures = map.keys();
    std::sort(pictures.begin(), pictures.end());
    // What the saved theme has to give back: the path of each copy with its texts. The keys are
    // compared as strings, so they are built in the same form as the paths handed to
    // addEmoticon().
    QHash<QString, QStringList> expected;
    QSet<QString> taken;
    for (const QString &picture : qAsConst(pictures)) {
        // Such an entry is left out of expected as well, so it does not make the comparison fail.
        if (!QFileInfo(picture).isFile())
            continue; // an entry whose picture the theme does not have
        // The names on the disk count too, and the target's own theme file is among them: a
        // picture of that name is renamed.
        const QString copy = dir + QLatin1Char('/') + freeName(dir, QFileInfo(picture).fileName(), taken);
        taken.insert(QFileInfo(copy).fileName());
        if (!QFile::copy(picture, copy))
            return failed(failure + QStringLiteral(": cannot copy ") + quoted(picture));
        // DoNotCopy, since the picture lies in the theme's directory already, under the name
        // chosen above. The texts travel as one string separated by spaces, so a single text "a b"
        // arrives as "a" and "b"; the comparison below then finds the difference.
        if (!target.addEmoticon(copy, map.value(picture).join(QLatin1Char(' ')), GrinmarkProvider::DoNotCopy))
            return failed(failure + QStringLiteral(": cannot add ") + quoted(picture));
        expected.insert(copy, map.value(picture));
    }
    if (!saveTheme(target))
        return failed(failure);

    // what the new file gives back, not what was put in, is what users will see
    Grinmark fresh;
    // Read through a new manager, so that the result comes from the saved file and not from the
    // state that the edits left in the first one.
    const QHash<QString, QStringList> converted = fresh.theme(name).emoticonsMap();
    // Otherwise fail() would append a leftover warning to the precise reason given below, or
    // main() would print it after a success.
    s_libraryMessages.clear();
    if (converted != expected) {
        // Names the first difference found. A picture that is missing altogether gives an empty
        // list here and is reported in the same way, by the texts it lost.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            if (converted.value(it.key()) != it.value()) {
                // The separator closes one quotation and opens the next, and quoted() adds the
                // outer marks: the texts :) and :-) are shown as ":)", ":-)".
                return failed(failure + QStringLiteral(": ") + parser.value(format) + QStringLiteral(" does not keep the texts ")
                              + quoted(it.value().join(QStringLiteral("\", \""))) + QStringLiteral(" of ")
                              + quoted(QFileInfo(it.key()).fileName()));
            }
        }
        // Reached when each expected entry matches and the maps still differ, as when the new
        // theme lists a picture that was not put in.
        return failed(failure);
    }
    return Success;
}

static int runAdd(const QStringList &args)
{
    QCommandLineParser parser;
    const QCommandLineOption copy(QStringLiteral("copy"), QStringLiteral("Copy the picture into the theme's directory."));
    parser.addOption(copy);
    int code = Success;
    if (!parseArguments(parser, QStringLiteral("add"),
                        QStringLiteral("Adds PICTURE to the theme with the texts in TEXT, separated by spaces."),
                        QStringLiteral("NAME PICTURE TEXT"), args, &code))
        return code;
    const QStringList words = positional(parser);
    if (words.size() != 3)
        return usage(QStringLiteral("add"), QStringLiteral("wants a theme name, a picture and a text"));
    const QString &text = words.at(2);
    // Trimmed for this test only; the text is passed on as it was given.
    if (text.trimmed().isEmpty())
        return usage(QStringLiteral("add"), QStringLiteral("the text is empty"));
    const QFileInfo picture(words.at(1));
    if (!picture.isFile())
        return fail(QStringLiteral("no picture ") + quoted(words.at(1)));

    Grinmark manager;
    GrinmarkTheme theme = loadTheme(manager, words.at(0), &code);
    if (theme.isNull())
        return code;
    // A theme names its pictures relative to its directory: one left elsewhere would
    // be gone the next time the theme is loaded.
    const bool inTheme = picture.absolutePath() == QFileInfo(theme.themePath()).absoluteFilePath();
    if (!inTheme && !parser.isSet(copy))
        return fail(quoted(words.at(1)) + QStringLiteral(" is not in the theme's directory ")
                    + quoted(theme.themePath()) + QStringLiteral("; add it with --copy"));
    // This check also protects undoCopy, which deletes by file name: without it, a failed add
    // could remove a picture that the theme had before.
    if (!inTheme && QFile::exists(theme.themePath() + QLatin1Char('/') + picture.fileName()))
        return fail(QStringLiteral("the theme ") + quoted(words.at(0)) + QStringLiteral(" has a picture named ")
                    + quoted(picture.fileName()) + QStringLiteral(" already"));
    // a failure leaves the theme as it was, without the copy
    const auto undoCopy = [&] {
        // A picture that was in the theme's directory from the start is the user's own and must
        // survive a failure.
        if (!inTheme)
            QFile::remove(theme.themePath() + QLatin1Char('/') + picture.fileName());
    };
    if (!theme.addEmoticon(picture.absoluteFilePath(), text,
                           inTheme ? GrinmarkProvider::DoNotCopy : GrinmarkProvider::Copy)) {
        // Taken back before the message, whether or not the copy was made: removing a file that is
        // not there changes nothing.
        undoCopy();
        return fail(QStringLiteral("could not add ") + quoted(words.at(1)) + QStringLiteral(" to the theme ")
                    + quoted(words.at(0)));
    }
    if (!saveTheme(theme)) {
        // The picture was copied while adding, so a failed save would leave it behind with no
        // entry that names it.
        undoCopy();
        return fail(QStringLiteral("could not save the theme ") + quoted(words.at(0)));
    }
    return Success;
}

static int runRemove(const QStringList &args)
{
    QCommandLineParser parser;
    int code = Success;
    if (!parseArguments(parser, QStringLiteral("remove"),
                        QStringLiteral("Removes the emoticon whose texts, joined by single spaces in the order that "
                                       "show prints, are TEXT. The picture stays."),
                        QStringLiteral("NAME TEXT"), args, &code))
        return code;
    const QStringList words = positional(parser);
    if (words.size() != 2)
        return usage(QStringLiteral("remove"), QStringLiteral("wants a theme name and a text"));
    Grinmark manager;
    GrinmarkTheme theme = loadTheme(manager, words.at(0), &code);
    if (theme.isNull())
        return code;
    // The whole list of texts has to match, in one argument. For an emoticon shown with ":) :-)",
    // neither ":)" alone nor ":-) :)" names it.
    if (!theme.removeEmoticon(words.at(1)))
        return fail(QStringLiteral("the theme ") + quoted(words.at(0)) + QStringLiteral(" has no emoticon ")
                    + quoted(words.at(1)));
    if (!saveTheme(theme))
        return fail(QStringLiteral("could not save the theme ") + quoted(words.at(0)));
    return Success;
}

namespace {

// How far an installation has come, on one line of a terminal, once it takes longer than
// a second; nothing when standard error is no terminal.
class InstallProgress
{
public:
    // The clock starts here, so an object should be made right before the installation that it
    // follows, one for each archive.
    explicit InstallProgress(const QString &archive)
        : m_archive(QFileInfo(archive).fileName())
        , m_enabled(::isatty(STDERR_FILENO) == 1)
    {
        m_started.start();
    }
    // Wipes the progress line, so that the next message begins on an empty one. The object
    // therefore has to be gone before anything else is printed. Without a line shown, no control
    // sequence is written.
    ~InstallProgress()
    {
        if (m_shown)
            write(stderr, QStringLiteral("\r\x1b[K"));
    }

    void update(int done, int total)
    {
        // Asking m_lastShown is valid only after a first line has started it, hence the test of
        // m_shown before it. With calls at 950, 1010, 1060 and 1115 milliseconds, the second and
        // the fourth write a line.
        if (!m_enabled || m_started.elapsed() < 1000 || (m_shown && m_lastShown.elapsed() < 100))
            return;
        // Without a positive total there is nothing to measure against, and the line only counts
        // what has been read.
        const QString count = total > 0 ? QStringLiteral("%1 of %2 entries").arg(done).arg(total)
                                        : QStringLiteral("%1 entries read").arg(done);
        // The carriage return writes over the line before, and the sequence at the end erases what
        // is left of it when the new one is shorter.
        write(stderr, QStringLiteral("\r") + m_archive + QStringLiteral(": ") + count + QStringLiteral("\x1b[K"));
        m_shown = true;
        m_lastShown.start();
    }

private:
    QString m_archive;
    bool m_enabled;
    bool m_shown = false;
    QElapsedTimer m_started;
    QElapsedTimer m_lastShown;
};

}

// Each archive stands for itself: a failure is reported and the next one is tried. A later success
// does not reset code, so the command ends with 1 if any archive failed.
static int runInstall(const QStringList &args)
{
    QCommandLineParser parser;
    int code = Success;
    if (!parseArguments(parser, QStringLiteral("install"),
                        QStringLiteral("Installs the themes of each zip or tar archive (XMPP .jisp packages too) "
                                       "into the user's theme directory and prints their names. A theme that is "
                                       "installed already is updated; its files that the archive lacks stay."),
                        QStringLiteral("ARCHIVE..."), args, &code))
        return code;
    const QStringList archives = positional(parser);
    if (archives.isEmpty())
        return usage(QStringLiteral("install"), QStringLiteral("wants at least one archive"));

    Grinmark manager;
    for (const QString &archive : archives) {
        QStringList names;
        {
            // The block ends the progress object, and with it its line on the terminal, before
            // names or messages are printed. The callback holds a reference to it and is valid
            // only inside the block.
            InstallProgress progress(archive);
            names = GrinmarkInternal::installTheme(manager, archive,
                                                   [&progress](int done, int total) { progress.update(done, total); });
        }
        if (names.isEmpty()) {
            // what was refused on the way, then the reason in the failure's line
            const QString reason = s_libraryMessages.isEmpty() ? QString() : s_libraryMessages.takeLast();
            // With the messages a, b and c held, a and b are printed on lines of their own, and c
            // is put back so that fail() can append it as the cause.
            flushLibraryMessages();
            if (!reason.isEmpty())
                s_libraryMessages << reason;
            code = fail(QStringLiteral("could not install ") + quoted(archive));
            continue;
        }
        // Told now rather than at the end: a warning left in the list could be taken for the cause
        // of the next archive's failure, and main() prints none when the command as a whole fails.
        flushLibraryMessages();
        names.removeDuplicates();
        for (const QString &name : qAsConst(names))
            write(stdout, name + QLatin1Char('\n'));
        // Output to a pipe is buffered; this lets a reader see the themes of one archive before
        // the next, perhaps long, installation begins.
        std::fflush(stdout);
    }
    return code;
}

// What a theme author should hear of before a user does; one line each, in the order
// of the theme's file.
namespace Check {

// In pixels. A side of exactly 128 passes, 129 is a fault.
static const int s_largestSide = 128;

// A character reference or a whole tag: a text is plain, and the parser escapes it
// before it looks for it in HTML, so "&lt;3" is never found where "<3" is written.
static QString markupIn(const QString &text)
{
    // "&lt;3" gives "&lt;" and "x<b>" gives "<b>". "<3" passes, since a digit cannot begin a tag,
    // and so does "a & b", which has no name and semicolon after the ampersand. Without a match
    // the result is an empty string.
    static const QRegularExpression markup(QStringLiteral(
        "&(?:[A-Za-z][A-Za-z0-9]*|#[0-9]+|#[xX][0-9A-Fa-f]+);|<[A-Za-z/!?][^<>]*>"));
    return markup.match(text).captured();
}

// isSpace() covers more than the space character: a tab or a no-break space counts too.
static bool hasBlank(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

// The picture that the parser shows for text: the one whose <img> it puts in.
static QString winner(const GrinmarkTheme &theme, const QString &text)
{
    // Asks the parser itself instead of repeating its rules. Only a single image token means that
    // one picture stands for the whole text. If the text comes out as several tokens, or stays
    // text, the result is empty and runCheck() names no winner.
    const QList<GrinmarkTheme::Token> tokens = theme.tokenize(text, GrinmarkTheme::RelaxedParse);
    if (tokens.size() == 1 && tokens.first().type == GrinmarkTheme::Image)
        return tokens.first().picPath;
    return QString();
}

}

static int runCheck(const QStringList &args)
{
    QCommandLineParser parser;
    int code = Success;
    if (!parseArguments(parser, QStringLiteral("check"),
                        QStringLiteral("Checks the theme NAME and prints a line for each fault found: a picture "
                                       "missing, undecodable or larger than 128 pixels a side, a text given to two "
                                       "pictures, a text with a blank, with HTML markup, or empty. Exits 0 when it "
                                       "found none, 1 otherwise."),
                        QStringLiteral("NAME"), args, &code))
        return code;
    const QStringList names = positional(parser);
    if (names.size() != 1)
        return usage(QStringLiteral("check"), QStringLiteral("wants one theme name"));

    Grinmark manager;
    // From here until the theme is loaded, whatever is collected belongs to the loading, and is
    // counted as a fault below.
    s_libraryMessages.clear();
    const GrinmarkTheme theme = loadTheme(manager, names.first(), &code);
    if (theme.isNull())
        return code;
    QStringList faults;
    // The manager serves a file that did not parse with what it could read, which
    // may be nothing: only the provider's warnings tell.
    if (!s_libraryMessages.isEmpty())
        faults << QStringLiteral("the theme file did not load cleanly: ") + s_libraryMessages.join(QStringLiteral("; "));
    // They are part of faults now and must not be printed a second time.
    s_libraryMessages.clear();

    const QDir themeDir(theme.themePath());
    const auto name = [&themeDir](const QString &picture) {
        // A picture inside the theme is named relative to its directory; one outside would begin
        // with "../" and is given by its path as it stands.
        const QString relative = themeDir.relativeFilePath(picture);
        return quoted(relative.startsWith(QLatin1String("../")) ? picture : relative);
    };
    const auto texts = [](const QStringList &list) {
        QStringList quotedTexts;
        for (const QString &text : list)
            quotedTexts << quoted(text);
        return quotedTexts.join(QLatin1Char(' '));
    };

    // The model gives the emoticons as rows in the theme's order, which the hash of emoticonsMap()
    // cannot.
    GrinmarkThemeModel model;
    model.setTheme(theme);
    // For each text the different pictures that have it, in the order in which the rows bring
    // them.
    QHash<QString, QStringList> picturesOfText;
    // a shared text's line stands where its second picture comes, once all are known
    QVector<QPair<QString, int>> sharedTexts;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString picture = model.index(row).data(GrinmarkThemeModel::PicturePathRole).toString();
        const QStringList list = model.index(row).data(GrinmarkThemeModel::TextsRole).toStringList();

        if (picture.isEmpty() || !QFileInfo::exists(picture)) {
            faults << (picture.isEmpty() ? QStringLiteral("a picture is missing, for ")
                                         : QStringLiteral("picture ") + name(picture) + QStringLiteral(" is missing, for "))
                    + texts(list);
        } else {
            QImageReader reader(picture);
            // Decodes the picture instead of reading only its header, so damaged data is found as
            // well. For an animation this is the first frame.
            const QImage image = reader.read();
            if (image.isNull()) {
                faults << QStringLiteral("picture ") + name(picture) + QStringLiteral(" cannot be decoded: ")
                        + reader.errorString();
            } else if (image.width() > Check::s_largestSide || image.height() > Check::s_largestSide) {
                faults << QStringLiteral("picture %1 is %2x%3, larger than %4 pixels a side")
                              .arg(name(picture))
                              .arg(image.width())
                              .arg(image.height())
                              .arg(Check::s_largestSide);
            }
        }

        for (const QString &text : list) {
            if (text.isEmpty()) {
                faults << QStringLiteral("picture ") + name(picture) + QStringLiteral(" has an empty text");
                // The remaining tests have nothing to find in an empty text, and it should not be
                // reported as shared between pictures.
                continue;
            }
            if (Check::hasBlank(text))
                faults << QStringLiteral("text ") + quoted(text) + QStringLiteral(" of ") + name(picture)
                        + QStringLiteral(" contains a blank, which separates texts when a theme is edited or converted");
            const QString markup = Check::markupIn(text);
            if (!markup.isEmpty())
                faults << QStringLiteral("text ") + quoted(text) + QStringLiteral(" of ") + name(picture)
                        + QStringLiteral(" contains the HTML markup ") + quoted(markup);
            QStringList &pictures = picturesOfText[text];
            // A picture that lists the same text twice is not a conflict between two pictures.
            if (!pictures.contains(picture))
                pictures << picture;
            // Keeps the number of faults found so far as the place for this text's line. A third
            // picture adds no further line, since the size is then 3; it is only named in the one
            // that is built below.
            if (pictures.size() == 2)
                sharedTexts.append({text, int(faults.size())});
        }
    }
    // Goes backwards because each insertion moves what comes after it. With the faults a, b, c and
    // shared texts X at 1 and Y at 3, inserting Y first gives a, X, b, c, Y. Going forwards, X
    // would push c to index 3, and Y would land before it.
    for (auto shared = sharedTexts.crbegin(); shared != sharedTexts.crend(); ++shared) {
        const QString &text = shared->first;
        QStringList pictures;
        for (const QString &picture : picturesOfText.value(text))
            pictures << name(picture);
        // Never empty here: a text enters sharedTexts only once it has two pictures. Three of them
        // read as "a.png", "b.png" and "c.png".
        const QString last = pictures.takeLast();
        QString line = QStringLiteral("text ") + quoted(text) + QStringLiteral(" is given to ")
            + pictures.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
        const QString shown = Check::winner(theme, text);
        if (!shown.isEmpty())
            line += QStringLiteral("; ") + name(shown) + QStringLiteral(" wins");
        faults.insert(shared->second, line);
    }

    for (const QString &fault : qAsConst(faults))
        write(stdout, fault + QLatin1Char('\n'));
    // The faults are the command's result, so they go to standard output and fail() is not
    // involved; only the exit code marks the theme as faulty.
    return faults.isEmpty() ? Success : Failure;
}

// main() finds a command through this table, and overview() lists it in this order, so a new
// command needs only its run function and a row here.
static const Command s_commands[] = {
    {"parse", "Print text as HTML with emoticon pictures", runParse},
    {"list", "List the installed themes", runList},
    {"show", "Show the emoticons of a theme", runShow},
    {"current", "Print the current theme and parse mode", runCurrent},
    {"use", "Set the current theme", runUse},
    {"mode", "Set the parse mode", runMode},
    {"new", "Create an empty theme", runNew},
    {"add", "Add an emoticon to a theme", runAdd},
    {"remove", "Remove an emoticon from a theme", runRemove},
    {"convert", "Copy a theme into another format", runConvert},
    {"install", "Install themes from zip or tar archives", runInstall},
    {"check", "Check a theme for faults", runCheck},
};

static QString overview()
{
    QString text = QStringLiteral("Usage: grinmark COMMAND [options] [arguments]\n"
                                  "Emoticon themes: parse text, pick, create, edit and install themes.\n\nCommands:\n");
    // The negative width pads the name on the right to eight columns: "use" gets five blanks, so
    // that the summaries line up. A longer name would push its own summary out of line.
    for (const Command &command : s_commands)
        text += QStringLiteral("  %1 %2\n").arg(QLatin1String(command.name), -8).arg(QLatin1String(command.summary));
    text += QStringLiteral("\n'grinmark COMMAND --help' tells more. Options: --help, --version.\n");
    return text;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("grinmark"));
    QCoreApplication::setApplicationVersion(QStringLiteral(GRINMARK_VERSION));
    // Installed before any command runs, because fail() depends on the messages it collects.
    qInstallMessageHandler(collectMessage);

    // arguments are UTF-8 whatever the locale says
    QStringList args;
    // Taken from argv directly, since QCoreApplication::arguments() would decode by the locale.
    for (int i = 1; i < argc; ++i)
        args << QString::fromUtf8(argv[i]);

    int code = Success;
    // The same text as for --help, but on standard error and with exit code 2, so that a script
    // which forgets the command does not take it for output.
    if (args.isEmpty()) {
        write(stderr, overview());
        code = UsageError;
    } else if (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")
               || args.first() == QLatin1String("help")) {
        write(stdout, overview());
    } else if (args.first() == QLatin1String("--version") || args.first() == QLatin1String("-v")) {
        write(stdout, QStringLiteral("grinmark " GRINMARK_VERSION "\n"));
    } else {
        // The name has to match exactly; abbreviations are not accepted.
        const auto command = std::find_if(std::begin(s_commands), std::end(s_commands), [&](const Command &c) {
            return args.first() == QLatin1String(c.name);
        });
        if (command == std::end(s_commands))
            code = usage(QString(), QStringLiteral("unknown command ") + quoted(args.first()));
        else
            code = command->run(args.mid(1));
    }
    // After a failure fail() has told the cause already, and what is still held is dropped.
    if (code == Success)
        flushLibraryMessages();
    return code;
}
