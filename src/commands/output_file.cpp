#include "commands/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::runtime_error cannotWrite(const QString& path, const std::string& reason)
{
    return std::runtime_error("Cannot write '" + path.toStdString() + "' (" + reason + ")");
}

// Whether the path itself, through the links it is made of, leads to a process's descriptor
// (/dev/stdout, /dev/fd/1, /proc/self/fd/1): what it points to cannot be replaced by renaming.
// A file inside a folder reached that way is an ordinary file.
bool throughDescriptor(const QString& path)
{
    QString at = path;
    for (int depth = 0; depth < 40; ++depth) {
        if ((at.startsWith("/proc/") && QFileInfo(at).absolutePath().endsWith("/fd")) || at.startsWith("/dev/fd/")
            || at == "/dev/stdout" || at == "/dev/stderr")
            return true;
        const QFileInfo info(at);
        if (!info.isSymLink())
            return false;
        at = info.symLinkTarget();
    }
    return true;
}

} // namespace

OutputFile::OutputFile(const QString& path)
    : m_path(path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return; // nothing there yet, or a reason the open will name
    if (S_ISDIR(st.st_mode))
        throw cannotWrite(path, "it is a folder");
    m_direct = !S_ISREG(st.st_mode) || throughDescriptor(path);
}

OutputFile::~OutputFile()
{
    if (!m_part.isEmpty() && !m_partPlaced)
        QFile::remove(m_part);
}

void OutputFile::open()
{
    if (m_direct) {
        auto file = std::make_unique<QFile>(m_path);
        // Unbuffered: a pipe's reader gets the pages as they are written.
        if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw cannotWrite(m_path, file->errorString().toStdString());
        m_file = std::move(file);
        return;
    }
    auto file = std::make_unique<QSaveFile>(m_path);
    if (!file->open(QIODevice::WriteOnly))
        throw cannotWrite(m_path, file->errorString().toStdString());
    m_file = std::move(file);
}

void OutputFile::write(const char* data, std::size_t size)
{
    if (m_file->write(data, static_cast<qint64>(size)) != static_cast<qint64>(size))
        throw cannotWrite(m_path, m_file->errorString().toStdString());
}

void OutputFile::commit()
{
    if (auto* save = dynamic_cast<QSaveFile*>(m_file.get())) {
        if (!save->commit())
            throw cannotWrite(m_path, save->errorString().toStdString());
        return;
    }
    if (!m_file->flush())
        throw cannotWrite(m_path, m_file->errorString().toStdString());
    m_file->close();
}

QString OutputFile::partPath()
{
    const QString hidden
        = "." + QFileInfo(m_path).fileName() + "." + QUuid::createUuid().toString(QUuid::Id128).left(8) + ".part";
    // A symbolic link to a file is followed, as for the other documents: the file is replaced.
    const QFileInfo target(m_path);
    const QString folder
        = m_direct ? QDir::tempPath() : QFileInfo(target.exists() ? target.canonicalFilePath() : m_path).absolutePath();
    m_part = folder + "/" + hidden;
    // Made now, so a folder that cannot be written is told before anything is written.
    QFile file(m_part);
    if (!file.open(QIODevice::WriteOnly))
        throw cannotWrite(m_path, file.errorString().toStdString());
    return m_part;
}

void OutputFile::commitFrom(const QString& part)
{
    if (!m_direct) {
        const QFileInfo target(m_path);
        const QString placed = target.exists() ? target.canonicalFilePath() : m_path;
        if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(placed).constData()) != 0)
            throw cannotWrite(m_path, std::strerror(errno));
        if (part == m_part)
            m_partPlaced = true;
        return;
    }
    QFile in(part);
    if (!in.open(QIODevice::ReadOnly))
        throw cannotWrite(m_path, in.errorString().toStdString());
    open();
    for (;;) {
        const QByteArray chunk = in.read(1 << 16);
        if (chunk.isEmpty())
            break;
        write(chunk.constData(), static_cast<std::size_t>(chunk.size()));
    }
    if (in.error() != QFileDevice::NoError)
        throw cannotWrite(m_path, in.errorString().toStdString());
    commit();
}

bool isStandardOutput(const QString& path)
{
    struct stat out { };
    struct stat named { };
    if (::fstat(STDOUT_FILENO, &out) != 0 || ::stat(QFile::encodeName(path).constData(), &named) != 0)
        return false;
    return out.st_dev == named.st_dev && out.st_ino == named.st_ino;
}
