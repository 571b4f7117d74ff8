#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// File-name templates. A name is any contexts ({nolog}, {nosyslog}, {nofdlog}, {package=X}, {cnum=N}) and then
// ';'-separated alternatives. An alternative is a path, which may hold ${VARIABLE} and $$ and begin with host!, or a
// component such as F_OBJ:ottdllabc, whose directories come from the environment's definition files.

namespace tarv {

/// The object whose directory tells which version of the development tools is installed.
inline constexpr const char* kToolsProbe = "F_OBJ:diduva1287";

/// Hands out the candidate paths of one name.
class PathContext {
public:
    /// `caller` names the operation in traces and messages.
    PathContext(std::string_view caller, std::string_view name);

    /// The next candidate. Ask again only when the last one failed, with errno as that failure left it: the end of
    /// the candidates is logged as an error, unless a context silences that.
    std::optional<std::string> next();

private:
    void read_contexts();
    bool read_context(std::string_view context);
    bool begin_alternative(std::string_view alternative);
    void report_failure() const;

    std::string caller_;
    std::string name_;
    size_t position_ = 0;  // of the next alternative in name_
    std::vector<std::string> candidates_;
    size_t next_candidate_ = 0;
    std::string last_;
    std::string package_;
    int32_t company_;
    bool typed_ = false;
    bool no_log_ = false;
    bool no_system_log_ = false;
    bool no_definition_log_ = false;
};

inline std::optional<std::string> _explode_fname(PathContext& context) {
    return context.next();
}

/// The first candidate of `name`, which also becomes the sopen_last_name.
std::optional<std::string> get_explode_fname(std::string_view name);
/// The information file of an audited table.
std::optional<std::string> explode_audit(std::string_view name, int32_t company);
/// The file of a table in the user's company.
std::optional<std::string> al_isam_path(std::string_view table);

enum class UnknownVariables { kFail, kEmpty };

/// Replaces $$ and ${NAME}, and turns backslashes into slashes, except for ${DYN_PATH_ELEMS} and in what a remote host
/// is to expand.
std::optional<std::string> al_expand_path_vars(std::string_view text,
                                               UnknownVariables unknown = UnknownVariables::kFail);

/// Where DYN_PATH_ELEMS comes from instead of the environment: the current 4GL process.
void al_use_process_dyn_path_elems(std::function<std::optional<std::string>()> provider);
/// DYN_PATH_ELEMS of the current 4GL process, or of the environment.
std::optional<std::string> al_dyn_path_elems();

inline bool is_remote_name(std::string_view name) {
    return name.find('!') != std::string_view::npos;
}

}  // namespace tarv
