/*
 * Supplies the default answers about the surrounding program and the way out on a fatal error.
 * memory_host picks the installed host or, without one, the defaults, and both forms of mal_fatal
 * end in a call to that host before the process exits.
 */
#include "memory/host.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "memory/internal.h"
#include "platform/process.h"

namespace tarv {

namespace {

constinit const MemoryHost* installed_host = nullptr;
constinit uint64_t low_memory_megabytes = 1;

}  // namespace

std::string MemoryHost::program_name() const {
    const std::string path = platform::program_path();
    // Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is kept.
    return path.substr(path.rfind('/') + 1);
}

std::string MemoryHost::report_directory() const {
    // QRV_LOG is used as it stands; QRV gets /log appended. With neither set, reports go to the
    // current directory.
    if (const char* directory = platform::get_variable("QRV_LOG")) return directory;
    const char* root = platform::get_variable("QRV");
    return root ? std::string(root) + "/log" : ".";
}

std::tm MemoryHost::local_time() const {
    const std::time_t now = std::time(nullptr);
    std::tm time{};
    localtime_r(&now, &time);
    return time;
}

std::optional<std::string> MemoryHost::reserve_setting() const {
    const char* setting = platform::get_variable("TARV_ALLOC_RESERVE_MEM");
    if (!setting) return std::nullopt;
    return setting;
}

void MemoryHost::warn(const char* text) const {
    std::fputs(text, stderr);
}

void MemoryHost::fatal(const char*, int, const char* text) const {
    std::fprintf(stderr, "%s\n", text);
}

const MemoryHost* mal_set_host(const MemoryHost* host) {
    return std::exchange(installed_host, host);
}

uint64_t& low_memory_threshold() {
    return low_memory_megabytes;
}

const MemoryHost& memory_host() {
    // Never deleted, so it can still be used while static objects are destroyed at exit.
    static const MemoryHost& defaults = *new MemoryHost;
    return installed_host ? *installed_host : defaults;
}

void mal_fatal(std::source_location where, const char* format, ...) {
    // A buffer on the stack needs no memory from the pools. Longer messages are cut to 1023
    // characters.
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    mal_fatal(where.file_name(), static_cast<int>(where.line()), text);
}

void mal_fatal(const char* file, int line, const char* text) {
    memory_host().fatal(file, line, text);
    // _Exit need not write out buffered streams, so this is done first.
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

}  // namespace tarv
