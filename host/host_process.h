// host_process.h - what a host checks of its own process around a plug-in:
// whether a library is still mapped, and what a call wrote to standard
// error. Shared by the tests and plugin-check.
#pragma once

#include <dlfcn.h>  // dlopen with RTLD_NOLOAD
#include <unistd.h> // dup, dup2, close

#include <cstdio> // tmpfile, the captured text
#include <string>

// True while the library at `path` is mapped in this process (a closed
// plug-in must have left it, so its next load starts from fresh state).
inline bool library_is_mapped(const std::string &path)
{
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    dlclose(handle);
    return true;
}

// What `fn` writes to file descriptor 2 (standard error). Without a
// temporary file `fn` still runs, and nothing is caught.
template <typename F> std::string capture_stderr(F fn)
{
    std::fflush(stderr);
    std::FILE *sink = std::tmpfile();
    if (!sink) {
        fn();
        return {};
    }
    const int saved = dup(2);
    dup2(fileno(sink), 2);
    fn();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    std::rewind(sink);
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, sink)) > 0) text.append(buffer, n);
    std::fclose(sink);
    return text;
}
