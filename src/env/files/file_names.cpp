#include "env/files/file_names.h"

#include <cerrno>
#include <cstdlib>

#include "env/files/component_paths.h"
#include "env/files/directories.h"
#include "env/files/paths.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/users/user_record.h"
#include "platform/process.h"
#include "util/strings.h"

namespace tarv {

namespace {

constexpr int32_t kUsersCompany = -1;

std::optional<std::string> path_variable(std::string_view name) {
    if (name == "QRV") return get_qrv_dir();
    if (name == "QRV_TMP") return al_get_qrv_tmp();
    if (name == "QRV_REM") return al_get_qrv_rem();
    if (name == "DYN_PATH_ELEMS") return "${DYN_PATH_ELEMS}";
    return al_getenv(name);
}

/// Takes ${NAME} off the front of `rest`, and returns its value.
std::optional<std::string> take_variable(std::string_view& rest, std::string_view whole, UnknownVariables unknown) {
    if (rest.find('}') == std::string_view::npos) return std::nullopt;
    const std::string name(take_field(rest, '}').substr(2));
    if (const auto value = path_variable(name)) return al_to_slashes(*value);
    if (unknown == UnknownVariables::kEmpty && name != "QRV_REM") return "";
    al_trace_printf(kTraceFiles, "    unable to expand variable '%s' in %s\n", name.c_str(),
                    std::string(whole).c_str());
    return std::nullopt;
}

/// Whether an attempt failed only because this was not the right place.
bool is_plain_miss(int error) {
    return error == 0 || error == ENOENT || error == ENOTDIR || error == ESRCH || error == EEXIST || error == EISDIR;
}

}  // namespace

std::optional<std::string> al_expand_path_vars(std::string_view text, UnknownVariables unknown) {
    std::string out;
    for (std::string_view rest = text; !rest.empty();) {
        if (rest.starts_with("${")) {
            const auto value = take_variable(rest, text, unknown);
            if (!value) return std::nullopt;
            out += *value;
        } else if (rest.starts_with("$$")) {
            out += std::to_string(platform::process_id());
            rest.remove_prefix(2);
        } else if (rest.starts_with('!')) {
            const std::string_view for_the_host = rest.substr(0, rest.find(':'));
            out += for_the_host;
            rest.remove_prefix(for_the_host.size());
        } else {
            out += rest.front() == '\\' ? '/' : rest.front();
            rest.remove_prefix(1);
        }
    }
    return out;
}

PathContext::PathContext(std::string_view caller, std::string_view name)
    : caller_(caller), name_(name), package_(user_record().pacc), company_(user_record().compnr) {
    read_contexts();
    errno = 0;
}

void PathContext::read_contexts() {
    while (name_[position_] == '{') {
        const size_t end = name_.find('}', position_);
        if (end == std::string::npos ||
            !read_context(std::string_view(name_).substr(position_ + 1, end - position_ - 1)))
            return;
        position_ = end + 1;
    }
}

bool PathContext::read_context(std::string_view context) {
    const std::string argument(context.substr(context.find('=') + 1));
    if (context == "nolog") {
        no_log_ = true;
    } else if (context == "nosyslog") {
        no_system_log_ = true;
    } else if (context == "nofdlog") {
        no_definition_log_ = true;
    } else if (context.starts_with("package=")) {
        package_ = argument;
    } else if (context.starts_with("cnum=")) {
        const int32_t company = std::atoi(argument.c_str());
        company_ = company == kUsersCompany ? user_record().compnr : company;
    } else {
        return false;
    }
    return true;
}

std::optional<std::string> PathContext::next() {
    al_trace_printf(kTraceFiles, "_explode_fname: context '%s' (%s)\n", caller_.c_str(), name_.c_str());
    const int last_error = errno;
    while (next_candidate_ == candidates_.size()) {
        if (position_ >= name_.size()) {
            errno = last_error;
            report_failure();
            return std::nullopt;
        }
        const size_t end = std::min(name_.find(';', position_), name_.size());
        const std::string_view alternative = std::string_view(name_).substr(position_, end - position_);
        position_ = end + 1;
        if (!begin_alternative(without_trailing_blanks(alternative))) return std::nullopt;
    }
    last_ = candidates_[next_candidate_++];
    errno = 0;
    al_trace_printf(kTraceFiles, "    _explode :(%s)\n", last_.c_str());
    return last_;
}

bool PathContext::begin_alternative(std::string_view alternative) {
    candidates_.clear();
    next_candidate_ = 0;
    const auto component = Component::parse(alternative);
    typed_ = component.has_value();

    if (component && al_first_separator(component->name) == std::string::npos) {
        auto paths = component_paths(*component, package_, company_);
        if (paths) candidates_ = std::move(*paths);
        return paths.has_value();
    }
    if (auto path = al_expand_path_vars(component ? component->name : alternative))
        candidates_.push_back(std::move(*path));
    return true;
}

void PathContext::report_failure() const {
    if (no_log_) return;
    if (!is_plain_miss(errno)) {
        if (no_system_log_) return;
        log_mesg(caller_.c_str(), 0, "\nError during %s(%s, %s)", caller_.c_str(), name_.c_str(), last_.c_str());
    } else if (typed_ && !no_definition_log_) {
        log_mesg(caller_.c_str(), 0, "\nNo definition in definition file for %s(%s, %s)", caller_.c_str(),
                 name_.c_str(), last_.c_str());
    }
}

std::optional<std::string> explode_audit(std::string_view name, int32_t company) {
    return PathContext("explode_audit", formatted("{cnum=%d}F_AUD:", company).append(name)).next();
}

std::optional<std::string> al_isam_path(std::string_view table) {
    const Component component{.type = FileType::F_TABL, .name = std::string(without_trailing_blanks(table))};
    const auto paths = component_paths(component, user_record().pacc, user_record().compnr);
    if (!paths || paths->empty()) return std::nullopt;
    return paths->front();
}

}  // namespace tarv
