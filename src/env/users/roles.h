#pragma once

// Roles are named sets of permissions. What a permission means, and who has which role, is for the callers to say.

#include <any>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>

#include "env/streams/stream.h"

namespace tarv {

/// The bit of debug_level that traces every operation on roles.
constexpr uint32_t kTraceRoles = 0x20000000;

enum class RoleType { kSession, kTable };

struct al_role {
    std::string name;
    RoleType type;
    std::map<std::string, std::any, std::less<>> permissions;
};

/// Null when the type has a role of that name already. The role lasts until role_free.
al_role* role_new(RoleType type, std::string_view name);
void role_free(al_role& role);
/// The roles of a type in the order in which they were made, each traced as a walk takes it.
using RoleWalk = std::ranges::transform_view<std::ranges::ref_view<std::list<al_role>>, al_role& (*)(al_role&)>;
RoleWalk role_get(RoleType type);

/// False when the role has that permission already.
bool role_add_perm(al_role& role, std::string_view permission, std::any data);
std::any* role_find_perm(al_role& role, std::string_view permission);

bool roles_are_traced();
void role_trace_role(const al_role& role, const char* action, std::optional<std::string_view> permission = {});
void role_print_perm(std::string_view permission, const al_role* role);
/// The question that a permission check answers: what asks, about which table or field (blanks for none).
void role_print_question(std::string_view asker, std::string_view name);
/// Lists the session roles.
void role_print_all();
/// Takes the place of standard error for all of these lines.
void role_set_printer(std::function<void(const std::string& line)> printer);

/// Below the environment's root.
std::string role_file_name(RoleType type, std::string_view role);

/// A role's file: a line NAME:VALUE, then entries KEY:KEY:SECOND[:THIRD] and comments.
class RoleFile {
public:
    struct Entry {
        std::string key;  // the first two fields, with their colon
        std::string second;
        std::optional<std::string> third;
    };
    struct NameLine {
        bool names_role;
        std::optional<std::string> value;
    };

    static std::optional<RoleFile> role_file_open(RoleType type, std::string_view role);

    /// Reads the next line as the name line.
    NameLine roles_read_line(std::string_view role);
    /// The next entry, from the first on; nothing at the end, or after logging a corrupt line.
    std::optional<Entry> roles_read_entry();
    bool failed() const { return failed_; }
    /// False, with errno, when the stream reports an error on closing.
    bool close() { return sclose(stream_) == 0; }

private:
    explicit RoleFile(StreamPtr stream) : stream_(std::move(stream)) {}

    StreamPtr stream_;
    int entries_read_ = 0;
    bool failed_ = false;
};

}  // namespace tarv
