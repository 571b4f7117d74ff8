/*
 * Decides which processes are profiled, what kind of report each gets and where it goes. The
 * runtime's settings are filled from the general ones at first use; a process may have its own,
 * taken over from its creator or set by a program, and mode_of prefers those. init_profile_mode
 * tells whether to profile a process, and prof_report_kind later tells which report to write.
 */
#include "debug/profiler/profile_settings.h"

#include <array>

#include "debug/profiler/database_hooks.h"
#include "env/files/directories.h"
#include "env/settings/variables.h"
#include "util/strings.h"
#include "vm/settings.h"

namespace tarv::profiler {
namespace {

constexpr size_t kMaxWord = 111;
constexpr int32_t kStdlibReports = 3;

constexpr std::array kInformationObjects = {"ttstpmsg", "ttstpdisp", "ttstppollmess", "ttdsk", "ttstpcputime"};
constexpr std::array kMoreInformationObjects = {"ttstpsplclose", "ttstpzoom", "ttstpsplopen", "ttstpoledae"};

bool contains_any(std::string_view name, std::span<const char* const> words) {
    return std::ranges::any_of(words, [&](const char* word) { return name.find(word) != std::string_view::npos; });
}

bool is_absolute(std::string_view path) {
    const auto is_separator = [](char c) { return c == '/' || c == '\\'; };
    if (!path.empty() && is_separator(path[0])) return true;
    return path.size() >= 3 && is_letter(path[0]) && path[1] == ':' && is_separator(path[2]);
}

}  // namespace

ProfMode& prof_mode_global() {
    ProfileRuntime& runtime = profile_runtime();
    // Filled only once, so that a later call does not undo what set.profile.mode has changed.
    if (!runtime.global_ready) {
        const Settings& values = settings();
        runtime.global = {values.profile_all, values.prof_client, values.prof_dir, 1, 1};
        runtime.global_ready = true;
    }
    return runtime.global;
}

ProfileRuntime& profile_runtime() {
    static ProfileRuntime runtime;
    return runtime;
}

const ProfMode& mode_of(const mir_process& process) {
    const ProcessProfile* const profile = find_profile(process);
    return profile && profile->mode ? *profile->mode : prof_mode_global();
}

bool init_profile_mode(std::string_view name, mir_process& process, const mir_process& creator) {
    prof_mode_global();
    ProcessProfile& profile = profile_of(process);
    if (profile.is_printer) return false;
    // The inherited settings are copied before the match, since they decide it; settings that the
    // process already has are kept.
    if (const ProcessProfile* const parent = find_profile(creator); parent && parent->mode && !profile.mode) {
        profile.mode = parent->mode;
    }
    if (!prof_mode_matches(name, mode_of(process))) return false;
    if (!std::exchange(profile_runtime().always_flush_told, true)) tell_client_to_always_flush();
    return true;
}

// Empty or 0 matches nothing, and a leading 1 or 2 everything. Otherwise each word of the comma
// list is looked for anywhere in the name, so ord,inv matches myorder. An empty word is skipped,
// because it would be found in every name.
bool prof_mode_matches(std::string_view object_name, const ProfMode& mode) {
    const std::string_view all = mode.profile_all;
    if (all.empty() || all == "0") return false;
    if (all[0] == '1' || all[0] == '2') return true;
    for (std::string_view rest = all; !rest.empty();) {
        const std::string_view word = take_field(rest, ',').substr(0, kMaxWord);
        if (!word.empty() && object_name.find(word) != std::string_view::npos) return true;
    }
    return false;
}

// For ttstpzoom a leading 1 gives the header only and a leading 2 the full report; a list of words
// never gives the header only. Each call for a profiled ttstpstdlib program raises the counter, so
// call this once per process: from the fourth on there is no report.
ReportKind prof_report_kind(const mir_process& process) {
    const std::string_view all = mode_of(process).profile_all;
    if (!(process.cpu.flags & CPU_PROFILE)) return ReportKind::kNone;
    const std::string_view name = process.program_name;
    if (name.find("ttstpstdlib") != std::string_view::npos && ++profile_runtime().stdlib_reports > kStdlibReports) {
        return ReportKind::kNone;
    }
    const bool for_information = contains_any(name, kInformationObjects);
    if (all.starts_with('2') && for_information) return ReportKind::kHeaderOnly;
    if (!all.starts_with('1')) return ReportKind::kFull;
    return for_information || contains_any(name, kMoreInformationObjects) ? ReportKind::kHeaderOnly : ReportKind::kFull;
}

std::string report_name(std::string_view session) {
    std::string name(trim_right(session));
    for (char& c : name) {
        // Without the cast, bytes from 0x80 on would be negative where char is signed, and would
        // be replaced like control characters.
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < ' ') c = '_';
    }
    return name;
}

// A relative directory is taken under HOME, so prof becomes /home/u/prof, unless SQLREG_TMP holds
// the same text; then it is used as it stands.
std::string report_directory(const ProfMode& mode) {
    const std::string& directory = mode.prof_dir;
    if (directory.empty()) return al_get_qrv_tmp().value_or(".");
    if (is_absolute(directory)) return directory;
    if (al_getenv("SQLREG_TMP") == directory) return directory;
    return al_getenv("HOME").value_or("") + "/" + directory;
}

}  // namespace tarv::profiler
