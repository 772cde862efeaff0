#pragma once
#include <string>

// A part of the console kept in a shared library of its own and loaded the
// first time it is needed, so that what it links (libmdb, ODBC, SQLite, the
// HTTP library with TLS, GStreamer) costs the console's start nothing.
// Modules lie in lib/orvane beside the program's folder (build/lib/orvane for
// build/bin, /opt/orvane/lib/orvane for /opt/orvane/bin).
class LoadedModule {
public:
    // The module lib<name>.so, loaded once for the process and kept.
    // Throws Failure naming the file and the loader's reason.
    static LoadedModule& named(const std::string& name);

    // The module's entry point of that name, as the given function type.
    template <typename Function>
    Function* entry(const char* symbol) const
    {
        return reinterpret_cast<Function*>(address(symbol));
    }

    const std::string& path() const { return path_; }

private:
    LoadedModule(std::string path, void* handle) : path_(std::move(path)), handle_(handle) {}
    void* address(const char* symbol) const;

    std::string path_;
    void* handle_;
};
