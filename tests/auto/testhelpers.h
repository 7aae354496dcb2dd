#ifndef TESTHELPERS_H
#define TESTHELPERS_H

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

namespace GrinmarkTesting {

// Where the XDG base directories of a test point. Relative names lie inside the test's
// temporary directory; absolute ones (a build-tree share directory, the system's MIME
// data) stand as given. Lists keep their order, which is the lookup order.
struct XdgDirs
{
    QString dataHome = QStringLiteral("data");
    QStringList dataDirs = {QStringLiteral("datadirs")};
    QString configHome = QStringLiteral("config");
    QStringList configDirs = {QStringLiteral("configdirs")};
};

inline QByteArray xdgPath(const QTemporaryDir &root, const QString &name)
{
    return QFile::encodeName(QDir::isAbsolutePath(name) ? name : root.filePath(name));
}

inline QByteArray xdgPathList(const QTemporaryDir &root, const QStringList &names)
{
    QByteArray list;
    for (const QString &name : names) {
        if (!list.isEmpty())
            list += ':';
        list += xdgPath(root, name);
    }
    return list;
}

// Points the four XDG variables into root, so that nothing reaches the real home or the
// system's themes and settings. The directories are not made: a test makes what it fills.
inline void setXdgDirs(const QTemporaryDir &root, const XdgDirs &dirs = XdgDirs())
{
    qputenv("XDG_DATA_HOME", xdgPath(root, dirs.dataHome));
    qputenv("XDG_DATA_DIRS", xdgPathList(root, dirs.dataDirs));
    qputenv("XDG_CONFIG_HOME", xdgPath(root, dirs.configHome));
    qputenv("XDG_CONFIG_DIRS", xdgPathList(root, dirs.configDirs));
}

// Replaces the file with content, making its parent directories. False, with a warning
// that says why, if any of it failed.
inline bool writeFile(const QString &path, const QByteArray &content)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qWarning() << "Could not make the directory of" << path;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()
        || !file.flush()) {
        qWarning() << "Could not write" << path << file.errorString();
        return false;
    }
    return true;
}

// The file's content, or a marker that no real content of a test equals, so that a
// missing file never passes for an empty one.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// While it lives, no file of this process or of those it starts may grow past the limit,
// as if the disk were full: writes fail with EFBIG instead of SIGXFSZ killing the writer.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        m_signalSaved = sigaction(SIGXFSZ, &ignore, &m_oldAction) == 0;
        m_limitSaved = getrlimit(RLIMIT_FSIZE, &m_oldLimit) == 0;
        if (!m_signalSaved || !m_limitSaved)
            return;
        struct rlimit limited = m_oldLimit;
        limited.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        // the limit first: with SIGXFSZ back to its default, a write past it would kill us
        if (m_active)
            setrlimit(RLIMIT_FSIZE, &m_oldLimit);
        if (m_signalSaved)
            sigaction(SIGXFSZ, &m_oldAction, nullptr);
    }
    bool isActive() const { return m_active; }

private:
    Q_DISABLE_COPY(FileSizeLimit)
    struct sigaction m_oldAction = {};
    struct rlimit m_oldLimit = {};
    bool m_signalSaved = false;
    bool m_limitSaved = false;
    bool m_active = false;
};

} // namespace GrinmarkTesting

#endif
