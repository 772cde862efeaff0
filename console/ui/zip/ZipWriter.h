#pragma once
#include <memory>
#include <string>
#include <string_view>

// A zip file written entry by entry. Made by the module orvane_zip
// (libarchive), loaded at the first bug report, so the console's start loads
// neither libarchive nor what it links. Each call throws Failure with the
// library's own description when the file cannot be written.
class ZipWriter {
public:
    // Loads the module on first use (Failure when it cannot be loaded).
    static std::unique_ptr<ZipWriter> open(const std::string& file);

    virtual ~ZipWriter() = default;
    virtual void add(const std::string& name, std::string_view content) = 0;
    // The file's content as it is now, read in pieces.
    virtual void addFile(const std::string& name, const std::string& file) = 0;
    // Writes the zip's directory; the file is whole once this returns.
    virtual void close() = 0;
};

// The module's entry point, "orvaneZipWriter": a new writer of `file`.
using ZipWriterEntry = ZipWriter*(const std::string& file);
