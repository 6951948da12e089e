/*
 * Loads the FFmpeg module at most once per process: it looks in the running executable's folder,
 * then (when built with it) the build's program folder, and keeps the first table that passes the
 * version and entry-point check in an atomic that both functions read.
 */
#include "audio/FfmpegModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <mutex>
#include <string>

namespace {
std::atomic<const FfmpegModule*> gModule{nullptr};

std::string ProgramFolder()
{
    char path[PATH_MAX];
    // readlink writes no terminator, so the returned length n builds the string.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return std::string();
    const std::string exe(path, size_t(n));
    // "/opt/app/bin/player" gives "/opt/app/bin".
    return exe.substr(0, exe.rfind('/'));
}

const FfmpegModule* TryLoad(const std::string& folder)
{
    if (folder.empty())
        return nullptr;
    // Never closed: sources made by it may live until the process ends.
    void* lib = dlopen((folder + "/orvffmpeg.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return nullptr;
    auto query = reinterpret_cast<FfmpegModuleQueryFn>(dlsym(lib, "OrvFfmpegModule"));
    const FfmpegModule* module = query ? query() : nullptr;
    if (!module || module->version != kFfmpegModuleVersion || !module->openFile || !module->openMemory
        || !module->openUrl) {
        // A module of another version, or one missing an entry point, is unloaded and counts as
        // absent.
        dlclose(lib);
        return nullptr;
    }
    return module;
}
}

const FfmpegModule* LoadFfmpegModule()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const FfmpegModule* module = TryLoad(ProgramFolder());
#ifdef ORV_BUILD_PROGRAM_DIR
        if (!module)
            module = TryLoad(ORV_BUILD_PROGRAM_DIR);
#endif
        // Stays null after a failed load; call_once never runs this again.
        gModule = module;
    });
    return gModule.load();
}

bool FfmpegModuleLoaded()
{
    return gModule.load() != nullptr;
}
