/*
 * Opens a zip or tar file through libarchive and turns its headers into the tree that later copies
 * are planned from. open() drops the former tree and calls scan(), which runs over the headers,
 * checks the limits and hands each one to addEntry(). That sorts out names and kinds, and insert()
 * hangs what is left below the root. Each file node remembers the position of its header, because
 * copying starts a new reader through openReader() and has to find the data again.
 */
#include "vxarchive.h"
#include "vxarchive_p.h"
#include "vxarchive_debug.h"

#include "vxarchivedirectory.h"
#include "vxarchivefile.h"

#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <climits>

static constexpr size_t s_blockSize = 64 * 1024;

// Splits a stored name into its path below the root. False for a name that could lead
// anywhere but below it, or that could not be shown or typed safely.
static bool splitName(const QString &name, const QByteArray &stored, QStringList *components)
{
    // deeper than any path the system can name: refused before it costs a deep recursion
    if (stored.size() >= PATH_MAX || name.startsWith(QLatin1Char('/')))
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    // Empty parts and "." are dropped, so "./a//b/" and "a/b" give the same two components and
    // meet in the same node. A bare "./" gives an empty list and still succeeds; addEntry() takes
    // that for the root.
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        // Refused rather than resolved, so "a/../b" fails too. The list may already hold the parts
        // before it, so it counts only when the result is true.
        if (part == QLatin1String(".."))
            return false;
        *components << part;
    }
    return true;
}

VxArchivePrivate::VxArchivePrivate(const QString &fileName, Format format, int filters)
    : m_fileName(fileName)
    , m_format(format)
    , m_filters(filters)
{
}

void VxArchivePrivate::setError(VxArchive::Error error, const QString &message)
{
    m_error = error;
    m_errorString = message;
}

void VxArchivePrivate::setReadError(archive *reader)
{
    // The text belongs to the reader, so this has to run before the reader is freed.
    const char *message = archive_error_string(reader);
    setError(VxArchive::ReadError,
             message ? QString::fromLocal8Bit(message) : QStringLiteral("The archive cannot be read"));
}

void VxArchivePrivate::reportProgress(int done, int total) const
{
    // Calling an empty std::function would throw.
    if (m_progress)
        m_progress(done, total);
}

// Both readings come through here, so they use the same format and filters and see the headers in
// the same order. The caller frees the reader.
archive *VxArchivePrivate::openReader()
{
    // Reading twice needs a file that stays: a pipe or device would hand out its data once.
    if (!QFileInfo(m_fileName).isFile()) {
        setError(VxArchive::OpenError, QFileInfo::exists(m_fileName) ? QStringLiteral("Not a regular file")
                                                                       : QStringLiteral("No such file"));
        return nullptr;
    }
    archive *reader = archive_read_new();
    // A zip compresses its entries one by one, so m_filters matters for tar only.
    if (m_format == Zip) {
        archive_read_support_format_zip(reader);
    } else {
        archive_read_support_format_tar(reader);
        // named one by one: the catch-all also runs outside programs for rarer filters
        if (m_filters & Gzip)
            archive_read_support_filter_gzip(reader);
        if (m_filters & Bzip2)
            archive_read_support_filter_bzip2(reader);
        if (m_filters & Xz) {
            archive_read_support_filter_xz(reader);
            archive_read_support_filter_lzma(reader);
        }
        if (m_filters & Zstd)
            archive_read_support_filter_zstd(reader);
    }
    if (archive_read_open_filename(reader, QFile::encodeName(m_fileName).constData(), s_blockSize) != ARCHIVE_OK) {
        // Even a reader that failed to open has to be freed, and its message must be copied first.
        const char *message = archive_error_string(reader);
        setError(VxArchive::OpenError, message ? QString::fromLocal8Bit(message) : QStringLiteral("Cannot open"));
        archive_read_free(reader);
        return nullptr;
    }
    return reader;
}

bool VxArchivePrivate::scan(VxArchive *q)
{
    archive *reader = openReader();
    if (!reader)
        return false;
    m_root.reset(new VxArchiveDirectory(new VxArchiveEntryPrivate));
    m_root->d->m_archive = q;
    m_root->d->m_isDirectory = true;
    m_entryCount = 0;
    m_extracted = 0;

    qint64 claimed = 0;
    bool ok = true;
    for (;;) {
        archive_entry *entry = nullptr;
        const int result = archive_read_next_header(reader, &entry);
        if (result == ARCHIVE_EOF)
            break;
        // A header that comes with ARCHIVE_WARN can still be used; every other result ends the
        // scan. copy() applies the same test, so both readings accept the same headers.
        if (result != ARCHIVE_OK && result != ARCHIVE_WARN) {
            setReadError(reader);
            ok = false;
            break;
        }
        // Counted before anything is filtered out: header 10000 still passes, header 10001 fails.
        if (++m_entryCount > VxArchive::MaxEntries) {
            setError(VxArchive::TooManyEntries, QStringLiteral("More than %1 entries").arg(VxArchive::MaxEntries));
            ok = false;
            break;
        }
        // Every kind counts: skipping the data of a compressed archive unpacks it as well.
        if (archive_entry_size_is_set(entry))
            claimed += qMax<qint64>(0, archive_entry_size(entry));
        // Two headers of 200 MiB each fail at the second one. A header that gives no size adds
        // nothing here; its data is counted only when writeFile() unpacks it.
        if (claimed > VxArchive::MaxExtractedSize) {
            setError(VxArchive::TooLarge,
                     QStringLiteral("More than %1 MiB of data").arg(VxArchive::MaxExtractedSize >> 20));
            ok = false;
            break;
        }
        // The index is the plain position of the header, skipped ones included: the third header
        // has index 2. copy() counts the same way on its own reading, so numbering only the
        // accepted entries would pair files with the wrong data.
        addEntry(q, entry, m_entryCount - 1);
        reportProgress(m_entryCount, 0);
    }
    archive_read_free(reader);
    // A partly built tree is never handed out: after a failure directory() gives nullptr.
    if (!ok)
        m_root.reset();
    return ok;
}

void VxArchivePrivate::addEntry(VxArchive *q, archive_entry *entry, int index)
{
    const char *storedName = archive_entry_pathname(entry);
    if (!storedName) {
        qCWarning(VXARCHIVE) << "Skipping an entry without a name in" << m_fileName;
        return;
    }
    // Copied because the pointer belongs to the entry, which the next header overwrites.
    const QByteArray stored(storedName);
    // The conversion gives null for a name it cannot express in UTF-8; the bytes are then decoded
    // like a local file name.
    const char *utf8 = archive_entry_pathname_utf8(entry);
    const QString name = utf8 ? QString::fromUtf8(utf8) : QFile::decodeName(stored);

    QStringList components;
    if (!splitName(name, stored, &components)) {
        qCWarning(VXARCHIVE) << "Skipping the unsafe name" << name << "in" << m_fileName;
        return;
    }
    // A hard link may come with a regular file's type and data of its own; writing it
    // would mean writing to whatever it names.
    if (archive_entry_hardlink(entry)) {
        qCWarning(VXARCHIVE) << "Skipping the hard link" << name << "in" << m_fileName;
        return;
    }
    const mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFLNK) {
        qCWarning(VXARCHIVE) << "Skipping the symbolic link" << name << "in" << m_fileName;
        return;
    }
    if (type != AE_IFDIR && type != AE_IFREG) {
        qCWarning(VXARCHIVE) << "Skipping the special file" << name << "in" << m_fileName;
        return;
    }
    if (components.isEmpty()) {
        // the root listed as "./" is no entry of its own
        if (type != AE_IFDIR)
            qCWarning(VXARCHIVE) << "Skipping the unsafe name" << name << "in" << m_fileName;
        return;
    }
    // A directory needs nothing beyond its node, so its index stays -1. A null result means that
    // the name clashed and was skipped.
    VxArchiveEntry *added = insert(q, components, type == AE_IFDIR, name);
    if (added && type == AE_IFREG) {
        // of a name listed twice the later one counts, as when unpacking in order
        added->d->m_index = index;
        // -1 marks a size that the header does not give, which is different from an empty file.
        added->d->m_size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
        added->d->m_storedName = stored;
    }
}

// Walks down from the root and makes the directories that are missing: "a/b/c.txt" in an empty
// tree makes a, b and the file, even if the archive has no headers for the directories. A later
// header for "a/b" then finds the existing node.
VxArchiveEntry *VxArchivePrivate::insert(VxArchive *q, const QStringList &components, bool directory,
                                         const QString &name)
{
    const VxArchiveDirectory *parent = m_root.get();
    for (int i = 0; i < components.size(); ++i) {
        const bool last = i == components.size() - 1;
        const bool wantDirectory = !last || directory;
        VxArchiveEntry *found = parent->d->m_byName.value(components.at(i));
        if (found) {
            // The earlier entry stays: once "a" is a file, "a/b" is skipped. Nodes made during
            // this call have no children yet, so a clash can only come before the first of them
            // and leaves nothing half made behind.
            if (found->isDirectory() != wantDirectory) {
                qCWarning(VXARCHIVE) << "Skipping" << name << "in" << m_fileName
                                     << "which clashes with an entry of another kind";
                return nullptr;
            }
        } else {
            auto *dd = new VxArchiveEntryPrivate;
            dd->m_archive = q;
            dd->m_parent = parent;
            dd->m_name = components.at(i);
            dd->m_isDirectory = wantDirectory;
            if (wantDirectory)
                found = new VxArchiveDirectory(dd);
            else
                found = new VxArchiveFile(dd);
            // m_children owns the node and keeps the order of the archive; m_byName only points at
            // it. Each child has to be in both.
            parent->d->m_children.emplace_back(found);
            parent->d->m_byName.insert(dd->m_name, found);
        }
        if (last)
            return found;
        // The cast holds because a component before the last one has just been found or made as a
        // directory.
        parent = static_cast<const VxArchiveDirectory *>(found);
    }
    return nullptr;
}

VxArchive::VxArchive(VxArchivePrivate *dd)
    : d(dd)
{
}

VxArchive::~VxArchive() = default;

bool VxArchive::open(QIODevice::OpenMode mode)
{
    // Comes first, so the nodes of an earlier opening are gone even if this one fails.
    close();
    d->setError(NoError, QString());
    // An exact comparison: ReadOnly combined with another flag such as Text is refused as well.
    if (mode != QIODevice::ReadOnly) {
        d->setError(OpenError, QStringLiteral("Archives can only be read"));
        return false;
    }
    if (!d->scan(this))
        return false;
    // Set only after a complete scan, since isOpen() and copy() go by the mode.
    d->m_mode = mode;
    return true;
}

// Pointers obtained through directory() are invalid from here on. The error and the entry count
// stay readable.
void VxArchive::close()
{
    d->m_root.reset();
    d->m_mode = QIODevice::NotOpen;
}

bool VxArchive::isOpen() const
{
    return d->m_mode != QIODevice::NotOpen;
}

QIODevice::OpenMode VxArchive::mode() const
{
    return d->m_mode;
}

QString VxArchive::fileName() const
{
    return d->m_fileName;
}

const VxArchiveDirectory *VxArchive::directory() const
{
    return d->m_root.get();
}

int VxArchive::entryCount() const
{
    return d->m_entryCount;
}

VxArchive::Error VxArchive::error() const
{
    return d->m_error;
}

QString VxArchive::errorString() const
{
    return d->m_errorString;
}

void VxArchive::setProgressFunction(const ProgressFunction &progress)
{
    d->m_progress = progress;
}
