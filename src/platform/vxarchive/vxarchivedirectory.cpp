/*
 * Copies a directory of the archive's tree to disk. copy() first lists the wanted directories and
 * files from the tree, then makes the directories, and last reads the archive again from its start
 * and writes each wanted file when its header comes by. Below the destination, directories are
 * opened one component at a time, relative to an open descriptor and without following links.
 * Something in the way of a directory costs only what lies below it, with a warning, while a
 * system error ends the copy. What was written before a failure stays on disk.
 */
#include "vxarchivedirectory.h"
#include "vxarchive_p.h"
#include "vxarchive_debug.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QVector>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Owns one descriptor and closes it when destroyed; -1 stands for none. Moving leaves -1 behind,
// so no descriptor is closed twice.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        // The other side is emptied before reset() runs, so moving an object onto itself keeps its
        // descriptor.
        reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // For a caller that wants the result of close(), which reset() drops.
    int release() { return std::exchange(m_fd, -1); }
    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }

private:
    Q_DISABLE_COPY(FileDescriptor)
    int m_fd;
};

// What the second reading has to know of a file: its path below the destination, and the raw name
// that its header must still carry.
struct Target
{
    QStringList path;
    QByteArray storedName;
};

// Refused means that something is in the way and the copy goes on without this directory; Failed
// is a system error and ends the copy.
enum class Opened {
    Done,
    Refused,
    Failed,
};

}

static QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Opens the directory at path below root, making the missing ones, and never through a
// link: an existing link or file in the way refuses.
static Opened openDirectory(int root, const QStringList &path, FileDescriptor *result, int *error)
{
    // Holds the directory reached so far, while parent merely borrows its number. An empty path
    // would give Done with an invalid descriptor; both callers pass at least one component.
    FileDescriptor current;
    int parent = root;
    for (const QString &component : path) {
        const QByteArray name = QFile::encodeName(component);
        // EEXIST is the usual case and does not tell what exists there. The open below finds out,
        // so nothing can be swapped between a check and its use.
        if (::mkdirat(parent, name.constData(), 0755) != 0 && errno != EEXIST) {
            *error = errno;
            return Opened::Failed;
        }
        FileDescriptor next(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.isValid()) {
            *error = errno;
            // Depending on the system, a link shows up as ELOOP or ENOTDIR; a plain file gives
            // ENOTDIR.
            return errno == ELOOP || errno == ENOTDIR ? Opened::Refused : Opened::Failed;
        }
        // The parent is closed only now that its child has been opened from it. The loop thus
        // holds two descriptors at most, however deep the path is.
        current = std::move(next);
        parent = current.get();
    }
    *result = std::move(current);
    return Opened::Done;
}

// The look at the disk only picks the wording; the refusal already stands.
static void warnRefused(int root, const QStringList &path, const QString &shown)
{
    struct stat status;
    const QByteArray relative = QFile::encodeName(path.join(QLatin1Char('/')));
    if (::fstatat(root, relative.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
        qCWarning(VXARCHIVE) << "Not writing through the link" << shown;
    else
        qCWarning(VXARCHIVE) << "Not replacing" << shown << "by a directory";
}

// Streams the current entry into a new file beside name, then puts that in name's place:
// whatever stood there, a link or a file with other links to it, is replaced, not written.
static bool writeFile(VxArchivePrivate *archive, ::archive *reader, int parent, const QString &name,
                      const QString &shown, QByteArray *buffer)
{
    QByteArray temporary;
    FileDescriptor out;
    // Only a name that is already taken leads to another try; any other error would come back each
    // time.
    for (int attempt = 0; attempt < 100 && !out.isValid(); ++attempt) {
        temporary = ".vxarchive-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        // O_EXCL makes sure that the file is new. out is empty here, so reset() closes nothing and
        // errno is still the one from openat().
        out.reset(::openat(parent, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!out.isValid() && errno != EEXIST)
            break;
    }
    if (!out.isValid()) {
        archive->setError(VxArchive::WriteError, QStringLiteral("Cannot write %1: %2").arg(shown, systemError(errno)));
        return false;
    }
    // Each failure up to the rename goes through here, so the half-written file is removed and the
    // old target stays as it was. Callers build the message first, before closing and unlinking
    // can change errno. An empty message with ReadError asks for libarchive's own text.
    const auto discard = [&](VxArchive::Error error, const QString &message) {
        out.reset();
        ::unlinkat(parent, temporary.constData(), 0);
        if (error == VxArchive::ReadError && message.isEmpty())
            archive->setReadError(reader);
        else
            archive->setError(error, message);
        return false;
    };

    for (;;) {
        // a size or checksum that does not match is a warning to libarchive; the data is bad all the same
        const la_ssize_t read = archive_read_data(reader, buffer->data(), size_t(buffer->size()));
        if (read == 0)
            break;
        if (read < 0)
            return discard(VxArchive::ReadError, QString());
        // Never taken back, not even on failure: once over the limit, every further file with data
        // fails until the archive is opened again.
        archive->m_extracted += read;
        if (archive->m_extracted > VxArchive::MaxExtractedSize)
            return discard(VxArchive::TooLarge,
                           QStringLiteral("More than %1 MiB of data").arg(VxArchive::MaxExtractedSize >> 20));
        // write() may take less than it is given: if it takes 40000 of 65536 bytes, the next round
        // starts at 40000 with 25536 left.
        for (la_ssize_t written = 0; written < read;) {
            const ssize_t n = ::write(out.get(), buffer->constData() + written, size_t(read - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return discard(VxArchive::WriteError, QStringLiteral("Cannot write %1: %2").arg(shown, systemError(errno)));
            written += n;
        }
    }
    // Some file systems report a failed write only on closing. The descriptor is released first,
    // so that discard() does not close it a second time.
    if (::close(out.release()) != 0)
        return discard(VxArchive::WriteError, QStringLiteral("Cannot write %1: %2").arg(shown, systemError(errno)));

    const QByteArray target = QFile::encodeName(name);
    // The rename swaps the complete file in at one stroke; nobody sees the target partly written.
    if (::renameat(parent, temporary.constData(), parent, target.constData()) != 0) {
        // Saved because unlinkat() may overwrite it.
        const int error = errno;
        ::unlinkat(parent, temporary.constData(), 0);
        // A directory in the file's place costs only this file, so the result is true and the copy
        // goes on.
        if (error == EISDIR || error == ENOTEMPTY || error == EEXIST) {
            qCWarning(VXARCHIVE) << "Not replacing the directory" << shown << "by a file";
            return true;
        }
        archive->setError(VxArchive::WriteError, QStringLiteral("Cannot write %1: %2").arg(shown, systemError(error)));
        return false;
    }
    return true;
}

bool VxArchivePrivate::copy(const VxArchiveDirectory *directory, const QString &dest, bool recursive)
{
    if (m_mode == QIODevice::NotOpen) {
        setError(VxArchive::ReadError, QStringLiteral("The archive is not open"));
        return false;
    }
    setError(VxArchive::NoError, QString());

    // what to make: directories before what they hold, files by their place in the archive
    QVector<QStringList> directories;
    // Keyed by header position, which is how the second reading meets them. No two files share a
    // key, since a header sets at most one node.
    QHash<int, Target> files;
    QVector<std::pair<const VxArchiveDirectory *, QStringList>> pending{{directory, QStringList()}};
    while (!pending.isEmpty()) {
        const auto [current, prefix] = pending.takeLast();
        for (const auto &child : current->d->m_children) {
            // Relative to the directory being copied, not to the archive's root: copying "a" puts
            // "a/b/c.txt" at "b/c.txt".
            const QStringList path = prefix + QStringList{child->d->m_name};
            if (child->isFile()) {
                files.insert(child->d->m_index, Target{path, child->d->m_storedName});
            } else if (recursive) {
                // Listed before its children are visited, which the check for refused parents
                // below depends on.
                directories << path;
                pending << std::make_pair(static_cast<const VxArchiveDirectory *>(child.get()), path);
            }
        }
    }

    const auto shown = [&dest](const QStringList &path) {
        return path.isEmpty() ? dest : dest + QLatin1Char('/') + path.join(QLatin1Char('/'));
    };
    if (!QDir().mkpath(dest)) {
        setError(VxArchive::WriteError, QStringLiteral("Cannot create %1").arg(dest));
        return false;
    }
    // The destination is the caller's choice and may itself be a link, hence no O_NOFOLLOW here.
    const FileDescriptor root(::open(QFile::encodeName(dest).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.isValid()) {
        setError(VxArchive::WriteError, QStringLiteral("Cannot open %1: %2").arg(dest, systemError(errno)));
        return false;
    }

    // directories that were not made, and so everything below them
    QSet<QString> refused;
    // {"a", "b", "c"} gives "a/b", and a name at the top gives the empty key, which is never
    // entered in refused.
    const auto parentKey = [](const QStringList &path) { return path.mid(0, path.size() - 1).join(QLatin1Char('/')); };
    for (const QStringList &path : qAsConst(directories)) {
        // The refusal is handed down: with "a" refused, "a/b" enters itself as well, so "a/b/c"
        // finds its parent here too.
        if (refused.contains(parentKey(path))) {
            refused.insert(path.join(QLatin1Char('/')));
            continue;
        }
        // Closed again at the end of each round; keeping them all open could use up the process's
        // descriptors.
        FileDescriptor made;
        int error = 0;
        switch (openDirectory(root.get(), path, &made, &error)) {
        case Opened::Done:
            break;
        case Opened::Refused:
            warnRefused(root.get(), path, shown(path));
            refused.insert(path.join(QLatin1Char('/')));
            break;
        case Opened::Failed:
            setError(VxArchive::WriteError, QStringLiteral("Cannot create %1: %2").arg(shown(path), systemError(error)));
            return false;
        }
    }
    if (files.isEmpty())
        return true;

    archive *reader = openReader();
    if (!reader)
        return false;
    QByteArray buffer(int(64 * 1024), Qt::Uninitialized);
    QString openKey;
    FileDescriptor openParent;
    int remaining = files.size();
    bool ok = true;
    // Ends with the last wanted file: if headers 2 and 5 are wanted, nothing after header 5 is
    // read.
    for (int index = 0; ok && remaining > 0; ++index) {
        archive_entry *entry = nullptr;
        const int result = archive_read_next_header(reader, &entry);
        // Wanted files are still missing here, so the archive is shorter than it was when scanned.
        if (result == ARCHIVE_EOF) {
            setError(VxArchive::ReadError, QStringLiteral("The archive ended early"));
            ok = false;
            break;
        }
        if (result != ARCHIVE_OK && result != ARCHIVE_WARN) {
            setReadError(reader);
            ok = false;
            break;
        }
        reportProgress(index + 1, m_entryCount);
        const auto found = files.constFind(index);
        if (found == files.constEnd())
            continue;
        // Counted before the checks below, because a file that is skipped is dealt with too.
        // Otherwise the loop would run on to the end and report an archive that ended early.
        --remaining;
        const Target &target = *found;
        // the tree was made from the first reading: a file changed since may not bring other names
        const char *storedName = archive_entry_pathname(entry);
        if (!storedName || target.storedName != storedName || archive_entry_filetype(entry) != AE_IFREG
            || archive_entry_hardlink(entry)) {
            setError(VxArchive::ReadError, QStringLiteral("The archive changed while it was read"));
            ok = false;
            break;
        }

        const QString key = parentKey(target.path);
        if (refused.contains(key))
            continue;
        int parent = root.get();
        if (!key.isEmpty()) {
            // Neighbours in an archive often share a directory, so the last one stays open for the
            // next file.
            if (key != openKey || !openParent.isValid()) {
                openKey = key;
                int error = 0;
                const QStringList parentPath = target.path.mid(0, target.path.size() - 1);
                switch (openDirectory(root.get(), parentPath, &openParent, &error)) {
                case Opened::Done:
                    break;
                case Opened::Refused:
                    warnRefused(root.get(), parentPath, shown(parentPath));
                    // openParent still holds the previous directory although openKey names the new
                    // one. This entry keeps later files with the same key from reaching it.
                    refused.insert(key);
                    continue;
                case Opened::Failed:
                    setError(VxArchive::WriteError,
                             QStringLiteral("Cannot create %1: %2").arg(shown(parentPath), systemError(error)));
                    ok = false;
                    // Goes to the head of the for loop, where ok ends it.
                    continue;
                }
            }
            parent = openParent.get();
        }
        ok = writeFile(this, reader, parent, target.path.constLast(), shown(target.path), &buffer);
    }
    // The loop leaves through ok or break and never returns, so the reader is freed in each case.
    archive_read_free(reader);
    return ok;
}

VxArchiveDirectory::VxArchiveDirectory(VxArchiveEntryPrivate *dd)
    : VxArchiveEntry(dd)
{
}

VxArchiveDirectory::~VxArchiveDirectory() = default;

QStringList VxArchiveDirectory::entries() const
{
    QStringList names;
    names.reserve(int(d->m_children.size()));
    for (const auto &child : d->m_children)
        names << child->d->m_name;
    return names;
}

const VxArchiveEntry *VxArchiveDirectory::entry(const QString &name) const
{
    // Takes the name of a direct child, not a path; nullptr if there is none.
    return d->m_byName.value(name);
}

bool VxArchiveDirectory::copyTo(const QString &dest, bool recursive) const
{
    // Uses the archive that owns this node, so the directory is valid only until that is closed or
    // opened anew.
    return d->m_archive->d->copy(this, dest, recursive);
}
