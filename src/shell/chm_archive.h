#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/types.h>

// Read-only access to the objects of a compiled HTML help file. The file is read by a small
// process of its own (torvel_help_reader beside the program): the help library trusts the counts
// inside the file, and a damaged file must cost its pages, not the program.
class ChmArchive {
public:
    ChmArchive() = default;
    ~ChmArchive();
    ChmArchive(const ChmArchive&) = delete;
    ChmArchive& operator=(const ChmArchive&) = delete;

    // False when the file cannot be opened; damaged() then tells a file the reader could not
    // make sense of (it crashed, hung or answered nonsense) from one that cannot be read at all.
    bool open(const QString& path);
    void close();
    bool isOpen() const { return pid_ > 0; }
    QString path() const { return path_; }
    // The reader failed on this file: at the open or at a later read.
    bool damaged() const { return damaged_; }
    // The reader program could not be started: no file can be read, whatever it holds.
    bool readerMissing() const { return readerMissing_; }
    // Why the last open failed, for the user; empty after a successful open.
    QString reason() const { return reason_; }

    // The object at an absolute path inside the archive ("/HTML/010MAIN.htm"). Nothing for a
    // missing object or a folder, and nothing once the reader has failed.
    std::optional<QByteArray> read(const QString& objectPath);

    // The reader program; by default torvel_help_reader in the running program's folder.
    static void setReaderProgram(const QString& program);

private:
    bool start(const QString& path);
    bool readExactly(char* data, std::size_t n);
    void fail();

    pid_t pid_ = -1;
    int channel_ = -1;  // the reader's standard input and output
    bool damaged_ = false;
    bool readerMissing_ = false;
    QString path_;
    QString reason_;
};
