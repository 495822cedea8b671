/*
 * Checks ids and urls that come from outside, builds the media paths from them, and creates,
 * copies and removes what lies there. Refused values throw std::invalid_argument; an unknown
 * application folder and failed file work throw std::runtime_error. Building a path checks
 * nothing, so the checks have to run before the path is used for writing or removing. On Unix the
 * copy works on file descriptors, elsewhere through QFile.
 */
#include "data/media_files.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "data/storage_manager.h"
#include "models/json_value.h"

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace MediaFiles {

namespace {

// The value as a JSON string, so control characters show as escapes in the message.
std::string quoted(const std::string& value)
{
    // Invalid UTF-8 is replaced instead of making dump() throw, so a broken id still gets its own
    // error message.
    return Json(value).dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        // This category holds U+0000 to U+001F and also U+007F to U+009F.
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// Takes the number as an argument, so a caller can save errno before a clean-up call overwrites
// it.
std::string osError(int error)
{
    return "OS Error: " + std::string(std::strerror(error)) + ", errno = " + std::to_string(error);
}

[[noreturn]] void failCopy(const QString& from, const QString& to, const std::string& reason)
{
    throw std::runtime_error(
        "Cannot copy file to '" + to.toStdString() + "', path = '" + from.toStdString() + "' (" + reason + ")");
}

} // namespace

void checkProjectFolderName(const std::string& projectId)
{
    const QString id = QString::fromStdString(projectId);
    // Without separators the id adds exactly one level below storage/. The id "." would mean
    // storage/ itself, and deleting that project would remove the media of all the others.
    if (id.isEmpty() || id == "." || id == ".." || id.contains('/') || id.contains('\\') || id.contains(':')
        || hasControlCharacter(id))
        throw std::invalid_argument("project id " + quoted(projectId) + " cannot be used as a folder name");
}

void checkMediaUrl(const std::string& where, const std::string& url)
{
    const QString path = QString::fromStdString(url);
    if (path.isEmpty())
        return;
    // Tested by hand because isAbsolutePath() knows drive letters only on Windows; "C:/a.jpg" is
    // refused on every platform.
    const bool drive = path.size() >= 2 && path[1] == ':' && path[0].isLetter();
    const bool absolute = path.startsWith('/') || drive || QDir::isAbsolutePath(path);
    // Whole segments are compared: "photos/../a.jpg" is refused, while "photos/a..b.jpg" passes.
    const bool parent = path.split('/').contains("..");
    if (absolute || parent || path.contains('\\') || hasControlCharacter(path))
        throw std::invalid_argument(where + " " + quoted(url) + " is not a path inside the export folder");
}

QString projectMediaFolder(const StorageManager& storage, const std::string& projectId)
{
    return storage.appPath() + "/storage/" + QString::fromStdString(projectId) + "/";
}

void checkAppFolderKnown(const StorageManager& storage)
{
    if (storage.appPath().isEmpty())
        throw std::runtime_error("the application folder is unknown, because the documents folder could not be found");
}

void makeFolder(const QString& path)
{
    // isDir() follows links, so a link to a folder counts as present.
    if (QFileInfo(path).isDir())
        return;
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        throw std::runtime_error("Creation failed, path = '" + path.toStdString() + "' (" + osError(errno) + ")");
}

#if defined(Q_OS_UNIX)

namespace {

// Closes the descriptor on every way out, including the throws of failCopy(). It must not be
// copied, or the same number would be closed twice.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Copies in the kernel when it can (the bytes never pass through user space; the same call cp
// uses), and with a plain loop on file systems that refuse it.
bool copyContent(int in, int out, off_t size, int& error)
{
#if defined(Q_OS_LINUX)
    off_t left = size;
    while (left > 0) {
        // The null offsets make the call advance both file positions. If 4 MB of 10 MB are copied
        // before a refusal, the read loop below goes on at 4 MB.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
        if (n > 0) {
            left -= n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // These codes mean that the call does not work for this pair of files, so the plain loop
        // takes over. Others, such as a full disk, would fail there too and end the copy.
        if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF
            && errno != EPERM) {
            error = errno;
            return false;
        }
        break; // refused, or the file became shorter: the loop below reads what is left
    }
    if (left == 0)
        return true;
#else
    (void)size;
#endif
    // One buffer of 262144 bytes per thread, kept between calls: threads can copy at the same
    // time, and many small files need no allocation each.
    static thread_local std::vector<char> buffer(1 << 18);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        // write() may take less than it was given: if 600 of 1000 bytes go out, the next turn
        // sends the 400 from offset 600.
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::write(out, buffer.data() + written, static_cast<size_t>(n - written));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                return false;
            }
            written += w;
        }
    }
}

} // namespace

void copyFileReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);

    Fd in { ::open(source.constData(), O_RDONLY | O_CLOEXEC) };
    if (in.fd < 0)
        failCopy(from, to, osError(errno));
    struct stat info { };
    if (::fstat(in.fd, &info) != 0)
        failCopy(from, to, osError(errno));
    // Opening a directory for reading succeeds, so it is refused here, before anything is created
    // at the target.
    if (S_ISDIR(info.st_mode))
        failCopy(from, to, osError(EISDIR));

    // A new file is written in place (a failed copy removes it again). An existing one is
    // replaced through a temporary file renamed over it, so a failed copy keeps the old file;
    // that costs a second directory entry, which a first import of thousands of files skips.
    QByteArray written = target;
    // O_EXCL tests and creates in one step, so an existing file is never opened for writing here.
    // A link at the target counts as existing too.
    Fd out { ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666) };
    if (out.fd < 0 && errno == EEXIST) {
        // Beside the target, because rename() works only within one file system. O_TRUNC empties a
        // part file left by an interrupted run.
        written = target + ".quor-part";
        out.fd = ::open(written.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
    if (out.fd < 0)
        failCopy(from, to, osError(errno));
    int error = 0;
    bool ok = copyContent(in.fd, out.fd, info.st_size, error);
    // Closed by hand because close() can report a late write error, which must be known before the
    // rename.
    const int closed = ::close(out.fd);
    // Keeps the destructor from closing the number again, which another thread may have been given
    // by then.
    out.fd = -1;
    if (ok && closed != 0) {
        ok = false;
        error = errno;
    }
    if (ok && written != target && ::rename(written.constData(), target.constData()) != 0) {
        ok = false;
        error = errno;
    }
    // `written` is a file this call opened for its own output, the new target or the part file,
    // never the old target.
    if (!ok) {
        ::unlink(written.constData());
        failCopy(from, to, osError(error));
    }
}

#else

void copyFileReplacing(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.exists())
        failCopy(from, to, "No such file or directory");
    const QString temporary = to + ".quor-part";
    // QFile::copy() does not overwrite, so a leftover part file has to go first.
    QFile::remove(temporary);
    if (!source.copy(temporary))
        failCopy(from, to, source.errorString().toStdString());
    // QFile::rename() does not overwrite either; the old file goes only once the copy is complete.
    QFile::remove(to);
    if (!QFile::rename(temporary, to)) {
        QFile::remove(temporary);
        failCopy(from, to, "the copy could not replace the file");
    }
}

#endif

void removeFolder(const QString& path)
{
    const auto fail = [&](const std::string& reason) {
        throw std::runtime_error("Deletion failed, path = '" + path.toStdString() + "' (" + reason + ")");
    };
    const QFileInfo info(path);
    // Comes before exists() and isDir(), which look through a link: one whose target is gone would
    // be reported as missing.
    if (info.isSymLink()) {
        if (!QFile::remove(path))
            fail("the link could not be removed");
        return;
    }
    // A missing folder is a failure here; ServerMedia::removeFolder() returns early in that case,
    // LocalMedia does not.
    if (!info.exists())
        fail(osError(ENOENT));
    if (!info.isDir())
        fail(osError(ENOTDIR));
    // removeRecursively() carries on past a file it cannot delete, so the folder may be partly
    // emptied when this throws.
    if (!QDir(path).removeRecursively())
        fail("some of its files could not be removed");
}

} // namespace MediaFiles
