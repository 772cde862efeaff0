#pragma once
#include <string>
#include <string_view>

struct archive;

// A zip file written entry by entry with libarchive; throws Failure with
// the library's own description when it cannot be written.
class ZipArchive {
public:
    explicit ZipArchive(const std::string& file);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    void add(const std::string& name, std::string_view content);
    // The file's content as it is now, read in pieces.
    void addFile(const std::string& name, const std::string& file);
    // Writes the zip's directory; the file is whole once this returns.
    void close();

private:
    void header(const std::string& name, long long size);
    void check(int status, const std::string& doing);

    archive* archive_;
    std::string file_;
};
