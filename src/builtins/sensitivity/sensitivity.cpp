#include "builtins/sensitivity/sensitivity.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>

#include "builtins/display/forms/form_set.h"
#include "env/files/directories.h"
#include "env/settings/registry.h"
#include "env/streams/stream.h"
#include "util/strings.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/process/process.h"
#include "vm/settings.h"

namespace tarv::builtins {
namespace {

constexpr size_t kLongestLine = 511;
constexpr int64_t kBytesPerBucket = 20;
constexpr int32_t kNoLevel = -1;
/// Streams whose size says nothing of a file's: pipes, memory and blobs.
constexpr uint32_t kNotAFile = kStreamNoSeek | kStreamMemory | kStreamBlob;

struct KindFile {
    const char* file;
    const char* text;
};
constexpr std::array<KindFile, 3> kKinds{{
    {"sensitivity_sessions", "session"},
    {"sensitivity_reports", "report"},
    {"sensitivity_tables", "table field"},
}};

using SensitivityHash = StringMap<int32_t>;

std::array<std::optional<SensitivityHash>, kKinds.size()>& hashes() {
    static std::array<std::optional<SensitivityHash>, kKinds.size()> loaded;
    return loaded;
}

bool tracing() {
    return debug_on(dbg::kObjects);
}

/// A line's key without any white space, and the number after its last ':'.
void insert_line(SensitivityHash& hash, std::string_view line) {
    if (line.empty() || line.front() == '#' || line.front() == ':') return;
    const size_t colon = line.rfind(':');
    if (colon == line.npos) return;
    std::string key;
    for (const char c : line.substr(0, colon)) {
        // Blanks inside the key go too, on purpose: "a b c : 3" is the key abc.
        if (!std::isspace(static_cast<unsigned char>(c))) key += c;
    }
    hash[key] = std::atoi(std::string(line.substr(colon + 1)).c_str());
}

std::optional<SensitivityHash> sens_load(int32_t kind) {
    const std::string name = formatted("lib/%s", kKinds[kind - 1].file);
    if (tracing()) trace_print("Initializing sensitivity hash, using file %s/%s\n", al_get_qrv().c_str(), name.c_str());
    const StreamPtr file = al_qrv_path_list(name);
    if (!file) return std::nullopt;
    const std::optional<FileStatus> status = sfstat(*file);
    if ((file->flags() & kNotAFile) != 0 || !status) return std::nullopt;
    SensitivityHash hash;
    hash.reserve(static_cast<size_t>(std::max<int64_t>(1, status->size / kBytesPerBucket)));
    std::string line;
    while (sgets(line, *file, kLongestLine)) insert_line(hash, line);
    return hash;
}

int32_t sens_lookup(const SensitivityHash& hash, const std::string& key, int32_t current) {
    if (tracing()) trace_print("Searching in hash for %s\n", key.c_str());
    const auto found = hash.find(key);
    if (found == hash.end()) {
        if (tracing()) trace_print("Key '%s' not found in hash.\n", key.c_str());
        return current;
    }
    const int32_t level = std::max(current, found->second);
    if (tracing()) {
        trace_print("Found sensitivity level %d for key '%s'. Current level is: %d, new level is: %d\n", found->second,
                    key.c_str(), current, level);
    }
    return level;
}

bool enabled() {
    return settings().sens_labeling_enabled != 0;
}

int32_t session_level(const mir_process& process) {
    return std::max(0, rdi_sensitivity(process, static_cast<int32_t>(SensitivityKind::kSession), process.session_name));
}

BuiltinResult session_sensitivity(BuiltinCall& call) {
    if (!enabled()) return call.return_long(0);
    return call.return_long(forms_sensitivity(call.process(), form_set(call.process()), session_level(call.process())));
}

BuiltinResult report_sensitivity(BuiltinCall& call) {
    constexpr size_t kLongestReportName = 16;
    if (!enabled()) return call.return_long(0);
    mir_process& process = call.process();
    const std::string object = process.program_name;
    const std::string name = call.argc() == 1 ? call.stripped_arg(0, kLongestReportName)
                                              : object.substr(0, object.empty() ? 0 : object.size() - 1);
    int32_t level = rdi_sensitivity(process, static_cast<int32_t>(SensitivityKind::kReport), name);
    if (tracing()) trace_print("Found report sensitivity level %d for '%s'.\n", level, name.c_str());
    level = std::max(0, level);
    if (call.argc() == 0) {
        const int32_t fields = process.extension<ReportSensitivity>().table_fields;
        const int32_t combined = std::max(level, fields);
        if (tracing()) {
            trace_print("Maximum sensitivity level of all table fields on report is: %d, new level is: %d\n", fields,
                        combined);
        }
        level = combined;
    }
    return call.return_long(level);
}

BuiltinResult table_field_sensitivity(BuiltinCall& call) {
    if (!enabled()) return call.return_long(0);
    return call.return_long(
        rdi_sensitivity(call.process(), static_cast<int32_t>(SensitivityKind::kTableField), call.string_arg(0)));
}

constexpr builtin_entry kSensitivityBuiltins[] = {
    {"rdi.session.sensitivity", session_sensitivity, "long ()",
     "The sensitivity level of the current session and of the table fields on its forms, from "
     "lib/sensitivity_sessions and lib/sensitivity_tables; 0 while the resource sens_labeling_enabled is 0."},
    {"rdi.report.sensitivity", report_sensitivity, "long ([const string report()])",
     "The sensitivity level of the report from lib/sensitivity_reports; without a name, of the current report and "
     "the table fields on it. 0 while the resource sens_labeling_enabled is 0."},
    {"rdi.tablefield.sensitivity", table_field_sensitivity, "long (const string field())",
     "The sensitivity level of the table field (its full column name) from lib/sensitivity_tables; -1 for an empty "
     "name or a file that cannot be read, 0 while the resource sens_labeling_enabled is 0."},
};

}  // namespace

int32_t rdi_sensitivity(const mir_process& process, int32_t kind, std::string_view name) {
    const bool known = kind >= 1 && kind <= std::ssize(kKinds);
    const char* const kind_text = known ? kKinds[kind - 1].text : "";
    std::optional<SensitivityHash>* hash = known ? &hashes()[kind - 1] : nullptr;
    if (hash && !*hash) *hash = sens_load(kind);
    if (!hash || !*hash) {
        if (tracing()) trace_print("Hash init for type %d (%s) failed\n", kind, kind_text);
        return kNoLevel;
    }
    if (name.empty()) {
        if (tracing()) {
            trace_print("Failed to get sensitivy for a undefined or empty name of type %d (%s)\n", kind, kind_text);
        }
        return kNoLevel;
    }
    const SensitivityHash& levels = **hash;
    const std::string company = formatted("%03d", process.company);
    const std::string whole(name);
    if (kind != static_cast<int32_t>(SensitivityKind::kTableField)) {
        return sens_lookup(levels, whole + ":*", sens_lookup(levels, whole + ":" + company, 0));
    }
    constexpr size_t kTableNameLength = 8;
    const std::string table(name.substr(0, std::min(name.size(), kTableNameLength)));
    // The table name comes twice on purpose, as the files' keys have it: "tfgld010:tfgld010.amnt:*".
    int32_t level = sens_lookup(levels, table + ":" + whole + ":" + company, 0);
    level = sens_lookup(levels, table + ":*:" + company, level);
    level = sens_lookup(levels, table + ":" + whole + ":*", level);
    return sens_lookup(levels, table + ":*:*", level);
}

int32_t forms_sensitivity(const mir_process& process, std::span<const LoadedForm> forms, int32_t level) {
    for (const LoadedForm& form : forms) {
        for (std::optional<size_t> at = form.first_field; at && *at < form.fields.size(); at = form.fields[*at].next) {
            const LoadedField& field = form.fields[*at];
            const int32_t element = field.number("attr.element");
            if (!field.column || (element != 1 && element != -1)) continue;
            level = std::max(level, rdi_sensitivity(process, static_cast<int32_t>(SensitivityKind::kTableField),
                                                    field.text("fattr.currfld$")));
        }
    }
    return level;
}

void sens_reset() {
    for (std::optional<SensitivityHash>& hash : hashes()) hash.reset();
}

BuiltinFamily sensitivity_builtins() {
    return {"sensitivity", kSensitivityBuiltins};
}

}  // namespace tarv::builtins
