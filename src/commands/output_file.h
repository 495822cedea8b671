#pragma once

#include <cstddef>
#include <memory>

#include <QString>

class QFileDevice;

// Where a command writes its document (a report, a work order, labels, an export). A regular
// file, or a path where nothing is yet, is written beside and put in its place only when complete:
// a failure, a cancel or a kill never leaves half a file where a good one was. Anything else that
// can be written (a device such as /dev/null, a FIFO, standard output) is written straight: nothing
// may be put in its place, and a reader may be waiting on it. A folder is refused.
class OutputFile {
public:
    // Looks at what `path` names; throws std::runtime_error ("Cannot write '<path>' (…)") for a
    // folder.
    explicit OutputFile(const QString& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Whether the target is written straight rather than replaced.
    bool direct() const { return m_direct; }

    // Each throws std::runtime_error naming the path when the file cannot be opened or written.
    void open();
    void write(const char* data, std::size_t size);
    // Puts the file in place, or (written straight) flushes it. Without it nothing replaces the
    // target.
    void commit();

    // For a writer that makes a file of its own at a path (the workbook library): a hidden file
    // beside the target, or in the temporary folder when the target is written straight.
    // commitFrom() then puts that file in place of the target, or copies it into the target.
    // The file is removed with this object unless it was put in place.
    QString partPath();
    void commitFrom(const QString& part);

private:
    QString m_path;
    bool m_direct = false;
    std::unique_ptr<QFileDevice> m_file;
    QString m_part;
    bool m_partPlaced = false;
};

// Whether `path` names the file this process's standard output goes to (`--out /dev/stdout`, or
// the file standard output was sent to): its path is then not printed after it.
bool isStandardOutput(const QString& path);
