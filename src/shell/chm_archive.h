#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

struct chmFile;

// Read-only access to the objects of a compiled HTML help file.
class ChmArchive {
public:
    ChmArchive() = default;
    ~ChmArchive();
    ChmArchive(const ChmArchive&) = delete;
    ChmArchive& operator=(const ChmArchive&) = delete;

    bool open(const QString& path);
    void close();
    bool isOpen() const { return file_ != nullptr; }
    QString path() const { return path_; }

    // The object at an absolute path inside the archive ("/HTML/010MAIN.htm"). Nothing for a
    // missing object or a folder.
    std::optional<QByteArray> read(const QString& objectPath) const;

private:
    chmFile* file_ = nullptr;
    int copy_ = -1;  // the in-memory copy chmlib reads
    QString path_;
};
