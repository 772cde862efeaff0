/*
 * Gives a test a temporary folder named by process id, so only one instance should live in a
 * process at a time.
 */
#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// A folder of the test's own, removed with it.
class ScratchFolder {
public:
    ScratchFolder()
        : path_(std::filesystem::temp_directory_path() / ("camsim-test-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string file(const std::string& name, const std::string& contents) const
    {
        // The unnamed stream closes with this statement, so the contents are written out before
        // the path is returned; an existing file is replaced.
        std::ofstream(path_ / name) << contents;
        return (path_ / name).string();
    }
    std::string path(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};
