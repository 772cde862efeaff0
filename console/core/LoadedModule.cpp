/*
 * Loads shared libraries on demand and looks up functions in them. named finds or loads a module
 * under one process-wide lock, so two threads asking at once get the same object; entry then goes
 * through address for its symbol. Handles are not closed, which keeps functions already handed out
 * valid.
 */
#include "LoadedModule.h"

#include "Failure.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace {

std::filesystem::path moduleFolder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // Two steps up from the program file: /opt/orvane/bin/console gives /opt/orvane, and from
    // there lib/orvane.
    return program.parent_path().parent_path() / "lib" / "orvane";
}

} // namespace

LoadedModule& LoadedModule::named(const std::string& name)
{
    static std::mutex guard;
    static std::map<std::string, std::unique_ptr<LoadedModule>> loaded;
    const std::lock_guard lock(guard);
    std::unique_ptr<LoadedModule>& module = loaded[name];
    if (!module) {
        const std::string path = (moduleFolder() / ("lib" + name + ".so")).string();
        // Local: what a module links stays out of the console's own symbol lookups.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = dlerror();
            loaded.erase(name);
            throw Failure("Cannot load the console's part " + path + ": " + (reason ? reason : "unknown reason"));
        }
        module.reset(new LoadedModule(path, handle));
    }
    return *module;
}

void* LoadedModule::address(const char* symbol) const
{
    dlerror();
    void* found = dlsym(handle_, symbol);
    if (!found)
        throw Failure("The console's part " + path_ + " has no entry point " + symbol);
    return found;
}
