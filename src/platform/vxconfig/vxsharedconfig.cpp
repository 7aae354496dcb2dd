#include "vxsharedconfig.h"
#include "vxsharedconfig_p.h"
#include "vxconfig_debug.h"
#include "vxconfiggroup.h"

#include "latin1literal.h"
#include "savefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

static constexpr QLatin1String s_globalsName = latin1Literal("vxglobals");

namespace {

enum class LineKind { Other, Group, Entry };

struct Line
{
    LineKind kind = LineKind::Other;
    QString name; // group name or key
};

}

static Line classify(const QString &raw)
{
    Line line;
    const QString text = raw.trimmed();
    if (text.isEmpty() || text.startsWith(QLatin1Char('#')) || text.startsWith(QLatin1Char(';')))
        return line;
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'))) {
        line.kind = LineKind::Group;
        line.name = text.mid(1, text.size() - 2);
        return line;
    }
    const int eq = text.indexOf(QLatin1Char('='));
    if (eq > 0) {
        line.kind = LineKind::Entry;
        line.name = text.left(eq).trimmed();
    }
    return line;
}

static QString escapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar ch = value.at(i);
        switch (ch.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case ' ':
            // the reader trims, so spaces at either end need protecting
            if (i == 0 || i == value.size() - 1)
                out += QLatin1String("\\s");
            else
                out += ch;
            break;
        default: out += ch;
        }
    }
    return out;
}

static QString unescapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar ch = value.at(i);
        if (ch != QLatin1Char('\\') || i + 1 == value.size()) {
            out += ch;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case '\\': out += QLatin1Char('\\'); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 's': out += QLatin1Char(' '); break;
        default: out += ch; out += next;
        }
    }
    return out;
}

static QString entryValue(const QString &raw)
{
    return unescapeValue(raw.mid(raw.indexOf(QLatin1Char('=')) + 1).trimmed());
}

namespace {

// A file as its lines of bytes, so that what a write does not change goes back
// byte for byte: another program's group may hold bytes that are not UTF-8.
struct ConfigFile
{
    QList<QByteArray> lines; // without their "\n"; a "\r" before it stays in the line
    bool finalNewline = true;

    static QString text(const QByteArray &line)
    {
        const int size = line.endsWith('\r') ? line.size() - 1 : line.size();
        return QString::fromUtf8(line.constData(), size);
    }
    // new lines follow the file's own line ending
    QByteArray lineEnd() const { return !lines.isEmpty() && lines.constFirst().endsWith('\r') ? "\r" : ""; }
};

}

static bool readFile(const QString &path, ConfigFile *config)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    if (data.isEmpty())
        return true;
    config->lines = data.split('\n');
    // a final newline leaves an empty last part that is not a line
    config->finalNewline = config->lines.constLast().isEmpty();
    if (config->finalNewline)
        config->lines.removeLast();
    return true;
}

// Applies changes to the lines of a file, keeping every other group, key and comment.
static void applyChanges(ConfigFile &file, const QVector<VxConfigChange> &changes)
{
    QList<QByteArray> &lines = file.lines;
    const QByteArray lineEnd = file.lineEnd();
    for (const VxConfigChange &change : changes) {
        QString group; // entries before any header belong to the unnamed group
        int groupStart = -1; // line after the header of the change's group
        int groupEnd = -1; // line after its last entry
        int found = -1;
        for (int i = 0; i < lines.size(); ++i) {
            const Line line = classify(ConfigFile::text(lines.at(i)));
            if (line.kind == LineKind::Group) {
                group = line.name;
                if (group == change.group && groupStart < 0)
                    groupStart = groupEnd = i + 1;
                continue;
            }
            if (group != change.group)
                continue;
            if (groupStart < 0)
                groupStart = groupEnd = 0;
            if (line.kind == LineKind::Entry) {
                groupEnd = i + 1;
                if (line.name == change.key) {
                    if (found < 0) {
                        found = i;
                    } else {
                        // a later duplicate would win on reading
                        lines.removeAt(i--);
                        groupEnd = i + 1;
                    }
                }
            }
        }
        const QByteArray entry = (change.key + QLatin1Char('=') + escapeValue(change.value)).toUtf8();
        const QByteArray text = entry + lineEnd;
        // The last line of a file without a final newline has no ending of its own:
        // it gets the file's once a line comes after it, and keeps none otherwise.
        const bool lastUnterminated = !file.finalNewline && !lines.isEmpty();
        const auto terminateLast = [&] {
            if (lastUnterminated) {
                // a file that ends in "\r" has the first half of its CRLF already
                if (!lines.constLast().endsWith('\r'))
                    lines.last() += lineEnd;
                file.finalNewline = true;
            }
        };
        if (found >= 0) {
            const bool last = found == lines.size() - 1;
            if (change.remove) {
                lines.removeAt(found);
                // the line before it had its whole ending
                if (last && lastUnterminated)
                    file.finalNewline = true;
            } else {
                lines[found] = last && lastUnterminated ? entry : text;
            }
        } else if (!change.remove) {
            if (groupStart < 0) {
                terminateLast();
                if (!lines.isEmpty() && !ConfigFile::text(lines.constLast()).trimmed().isEmpty())
                    lines.append(lineEnd);
                if (!change.group.isEmpty())
                    lines.append((QLatin1Char('[') + change.group + QLatin1Char(']')).toUtf8() + lineEnd);
                lines.append(text);
            } else {
                if (groupEnd == lines.size())
                    terminateLast();
                lines.insert(groupEnd, text);
            }
        }
    }
}

static bool writeChanges(const QString &path, const QVector<VxConfigChange> &changes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Another process may write the same file: read, change and replace it under a
    // lock. Writing without it could drop the other process's change.
    QLockFile lock(path + QLatin1String(".lock"));
    // stale only when its process is gone: a live holder's lock is never broken
    lock.setStaleLockTime(0);
    if (!lock.tryLock(5000)) {
        qCWarning(VXCONFIG) << "Could not lock" << path << "- not writing it";
        return false;
    }
    ConfigFile file;
    if (!readFile(path, &file)) {
        qCWarning(VXCONFIG) << "Could not read" << path << "- not writing it";
        return false;
    }
    applyChanges(file, changes);
    QByteArray data = file.lines.isEmpty() ? QByteArray() : file.lines.join('\n');
    if (!file.lines.isEmpty() && file.finalNewline)
        data += '\n';
    QString error;
    if (!GrinmarkShared::writeFileAtomically(path, data, &error)) {
        qCWarning(VXCONFIG) << "Could not write" << path << error;
        return false;
    }
    qCDebug(VXCONFIG) << "Wrote" << changes.size() << "changes to" << path;
    return true;
}

QString VxSharedConfigPrivate::userFile(const QString &name) const
{
    if (QFileInfo(name).isAbsolute())
        return name;
    return QStandardPaths::writableLocation(m_type) + QLatin1Char('/') + name;
}

QStringList VxSharedConfigPrivate::filesToRead() const
{
    // lowest priority first
    QStringList names;
    if (m_flags & VxSharedConfig::IncludeGlobals)
        names << s_globalsName;
    if (!m_fileName.isEmpty())
        names << m_fileName;

    QStringList files;
    const QStringList dirs = QStandardPaths::standardLocations(m_type);
    const QString userDir = QStandardPaths::writableLocation(m_type);
    for (const QString &name : qAsConst(names)) {
        if (QFileInfo(name).isAbsolute()) {
            files << name;
            continue;
        }
        if (m_flags & VxSharedConfig::CascadeConfig) {
            for (int i = dirs.size() - 1; i >= 0; --i) {
                if (dirs.at(i) != userDir)
                    files << dirs.at(i) + QLatin1Char('/') + name;
            }
        }
        files << userFile(name);
    }
    return files;
}

void VxSharedConfigPrivate::load()
{
    m_entries.clear();
    m_pending.clear();
    const QStringList files = filesToRead();
    for (const QString &path : files) {
        ConfigFile file;
        if (!readFile(path, &file)) {
            qCWarning(VXCONFIG) << "Could not read" << path;
            continue;
        }
        if (!file.lines.isEmpty())
            qCDebug(VXCONFIG) << "Read" << path;
        QString group;
        for (const QByteArray &bytes : qAsConst(file.lines)) {
            const QString raw = ConfigFile::text(bytes);
            const Line line = classify(raw);
            if (line.kind == LineKind::Group)
                group = line.name;
            else if (line.kind == LineKind::Entry)
                m_entries[group][line.name] = entryValue(raw);
        }
    }
}

void VxSharedConfigPrivate::change(const VxConfigChange &change, bool persistent)
{
    if (change.remove) {
        auto group = m_entries.find(change.group);
        if (group != m_entries.end()) {
            group->remove(change.key);
            if (group->isEmpty())
                m_entries.erase(group);
        }
    } else {
        m_entries[change.group][change.key] = change.value;
    }
    if (persistent)
        m_pending.append(change);
}

VxSharedConfig::VxSharedConfig(const QString &fileName, OpenFlags flags, QStandardPaths::StandardLocation type)
    : d(new VxSharedConfigPrivate)
{
    d->m_fileName = fileName;
    if (d->m_fileName.isEmpty() && !QCoreApplication::applicationName().isEmpty())
        d->m_fileName = QCoreApplication::applicationName() + QLatin1String("rc");
    d->m_flags = flags;
    d->m_type = type;
    d->load();
}

VxSharedConfig::~VxSharedConfig() = default;

VxSharedConfig::Ptr VxSharedConfig::openConfig(const QString &fileName, OpenFlags flags,
                                               QStandardPaths::StandardLocation type)
{
    return Ptr(new VxSharedConfig(fileName, flags, type));
}

QString VxSharedConfig::filePath() const
{
    return d->m_fileName.isEmpty() ? QString() : d->userFile(d->m_fileName);
}

QString VxSharedConfig::globalsFilePath() const
{
    return d->userFile(s_globalsName);
}

VxSharedConfig::OpenFlags VxSharedConfig::openFlags() const
{
    return d->m_flags;
}

VxConfigGroup VxSharedConfig::group(const QString &name)
{
    return VxConfigGroup(Ptr(this), name);
}

QStringList VxSharedConfig::groupList() const
{
    return d->m_entries.keys();
}

bool VxSharedConfig::sync()
{
    if (d->m_pending.isEmpty())
        return true;
    QVector<VxConfigChange> local;
    QVector<VxConfigChange> global;
    for (const VxConfigChange &change : qAsConst(d->m_pending))
        (change.global || d->m_fileName.isEmpty() ? global : local).append(change);

    bool ok = true;
    if (!local.isEmpty())
        ok = writeChanges(filePath(), local) && ok;
    if (!global.isEmpty())
        ok = writeChanges(globalsFilePath(), global) && ok;
    // a failed write is reported, not retried on every later sync
    d->m_pending.clear();
    return ok;
}

void VxSharedConfig::reparseConfiguration()
{
    d->load();
}
