#include "env/files/name_search.h"

#include <cerrno>

#include "env/files/file_names.h"
#include "env/files/paths.h"
#include "env/log/diagnostics.h"
#include "env/streams/stream.h"

namespace tarv {

namespace {

thread_local std::string last_name;

}  // namespace

std::optional<std::string_view> without_logon(std::string_view name, const char* caller) {
    if (!name.starts_with(':')) return name;
    if (const size_t at = name.rfind('@'); at != std::string_view::npos) return name.substr(at + 1);

    const std::string before_password(name.substr(0, name.find(':', 1)));
    al_trace_printf(kTraceFiles,
                    "%s(%s) failed.\nValid format ':user:passwd:qrv@machine!file_path' or 'machine!file_path'.", caller,
                    before_password.c_str());
    errno = EINVAL;
    return std::nullopt;
}

std::string_view remote_path(std::string_view name) {
    return name.substr((name.starts_with(':') ? name.rfind('!') : name.find('!')) + 1);
}

std::optional<std::string> search_candidates(const char* caller, std::string_view name,
                                             const std::function<bool(const std::string&)>& attempt) {
    const std::string own_name(name);
    PathContext context(caller, own_name);
    while (auto candidate = _explode_fname(context)) {
        al_trace_printf(kTraceFiles, "explode: %s, %s, %s\n", own_name.c_str(), candidate->c_str(), candidate->c_str());
        if (!attempt(*candidate)) continue;
        set_sopen_last_name(*candidate);
        return candidate;
    }
    if (errno == 0) errno = ENOENT;
    set_sopen_last_name(own_name);
    return std::nullopt;
}

void set_sopen_last_name(std::string_view name) {
    last_name = al_to_slashes(name);
}

const std::string& sopen_last_name() {
    return last_name;
}

std::optional<std::string> get_explode_fname(std::string_view name) {
    const auto plain = without_logon(name, "get_explode_fname");
    if (!plain) return std::nullopt;
    auto first = search_candidates("get_explode_fname", *plain, [](const std::string&) { return true; });
    if (!first) last_name.clear();
    al_trace_printf(kTraceFiles, "get_explode_fname(%s)\n", last_name.c_str());
    return first;
}

}  // namespace tarv
