#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace tarv {

/// What the allocator needs of the program around it. These defaults know only the process environment and standard
/// error; process start-up plugs in the installed environment.
class [[gnu::visibility("default")]] MemoryHost {
public:
    virtual ~MemoryHost() = default;

    virtual std::string program_name() const;
    virtual std::string report_directory() const;
    virtual std::tm local_time() const;

    /// The text of the setting TARV_ALLOC_RESERVE_MEM.
    virtual std::optional<std::string> reserve_setting() const;
    virtual bool reports_after_reset() const {
        return false;
    }

    virtual void warn(const char* text) const;
    /// The allocator ends the process when this returns.
    virtual void fatal(const char* file, int line, const char* text) const;
};

#pragma GCC visibility push(default)

/// Installs `host`, which must outlive its use, and returns the previous one. Null stands for the defaults.
const MemoryHost* mal_set_host(const MemoryHost* host);

/// The variable of the resource of that name: warn when fewer megabytes than this are left. 0 never warns.
uint64_t& low_memory_threshold();

#pragma GCC visibility pop

}  // namespace tarv
