/*
 * Writes zip files through libarchive behind the ZipWriter interface, created by the exported
 * function at the end. Each entry is a header with its size followed by its data, and close()
 * completes the file. Failed library calls go through check(), which throws Failure with the
 * library's reason.
 */
#include "ZipWriter.h"

#include "Failure.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// A zip written with libarchive.
class ZipArchive : public ZipWriter {
public:
    explicit ZipArchive(const std::string& file);
    ~ZipArchive() override;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    void add(const std::string& name, std::string_view content) override;
    void addFile(const std::string& name, const std::string& file) override;
    void close() override;

private:
    void header(const std::string& name, long long size);
    void check(int status, const std::string& doing);

    archive* archive_;
    std::string file_;
};

ZipArchive::ZipArchive(const std::string& file) : archive_(archive_write_new()), file_(file)
{
    if (!archive_)
        throw Failure("cannot write " + file + ": out of memory");
    try {
        check(archive_write_set_format_zip(archive_), "start");
        check(archive_write_open_filename(archive_, file.c_str()), "open");
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the handle is
        // freed here.
        archive_write_free(archive_);
        throw;
    }
}

ZipArchive::~ZipArchive()
{
    // Errors met here go unreported, so callers who need to know that the zip is whole call
    // close() first.
    archive_write_free(archive_); // closes it when close() was not called
}

void ZipArchive::check(int status, const std::string& doing)
{
    // libarchive's codes fall as they get worse, so plain warnings pass. A failed header reads
    // "cannot write a.txt into out.zip: " and the reason.
    if (status < ARCHIVE_WARN) {
        const char* why = archive_error_string(archive_);
        throw Failure("cannot " + doing + " " + file_ + ": " + (why ? why : "unknown cause"));
    }
}

void ZipArchive::header(const std::string& name, long long size)
{
    // The smart pointer frees the entry even when check() throws.
    const std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), size);
    archive_entry_set_mtime(entry.get(), std::time(nullptr), 0);
    check(archive_write_header(archive_, entry.get()), "write " + name + " into");
}

void ZipArchive::add(const std::string& name, std::string_view content)
{
    header(name, static_cast<long long>(content.size()));
    // A negative count means failure, and the fatal status makes check() throw with the library's
    // reason.
    if (archive_write_data(archive_, content.data(), content.size()) < 0)
        check(ARCHIVE_FATAL, "write " + name + " into");
}

void ZipArchive::addFile(const std::string& name, const std::string& file)
{
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in)
        throw Failure("cannot read " + file);
    // The file was opened at its end, so the position is its size, which the header needs before
    // any data.
    const long long size = in.tellg();
    in.seekg(0);
    header(name, size);
    std::vector<char> piece(1 << 16);
    long long left = size;
    // Asking for no more than is left keeps a growing file within the announced size. 150000 bytes
    // go as 65536, 65536 and 18928.
    while (left > 0 && in.read(piece.data(), static_cast<std::streamsize>(std::min<long long>(left, piece.size())))) {
        if (archive_write_data(archive_, piece.data(), static_cast<std::size_t>(in.gcount())) < 0)
            check(ARCHIVE_FATAL, "write " + name + " into");
        left -= in.gcount();
    }
    // The file became shorter or could not be read, so the entry lacks data its header promised.
    if (left > 0)
        throw Failure("cannot read " + file + " to its end");
}

void ZipArchive::close()
{
    check(archive_write_close(archive_), "close");
}

} // namespace

// C linkage keeps the name unmangled, so ZipWriter::open() can find it by that name. The caller
// owns the result.
extern "C" ZipWriter* orvaneZipWriter(const std::string& file) { return new ZipArchive(file); }
