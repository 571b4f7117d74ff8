#pragma once

#include <functional>
#include <string_view>

namespace tarv::dbadm {

/// The slot of an action for which a module has no work: it succeeds, and changes nothing.
inline int no_work(int /*option_set*/) {
    return 0;
}

/// The eleven slots that a database module fills. Each answers 0 for success; on failure it has put a message into
/// the file. The option-set id is that of the active option set.
struct DatabaseModule {
    /// Names the module's directory under lib, and prefixes its files: "db2", "ora", "msql".
    std::string_view word;

    std::function<int()> initialize;
    /// The environment's name, or null.
    std::function<int(const char* environment)> discovery;
    std::function<int(int option_set)> validate_connect;
    std::function<int(int option_set)> validate_conf;
    std::function<int(int option_set)> validate_input;
    std::function<int(int option_set)> generate_storage;
    std::function<int(int option_set)> validate_storage = no_work;
    std::function<int(int option_set)> database_add;
    std::function<int(int option_set)> database_remove;
    std::function<int(int option_set)> load_start = no_work;
    std::function<int(int option_set)> load_complete = no_work;
};

}  // namespace tarv::dbadm
