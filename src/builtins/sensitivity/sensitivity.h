#pragma once

// Sensitivity levels of sessions, reports and table fields, from the files lib/sensitivity_sessions,
// lib/sensitivity_reports and lib/sensitivity_tables. A line is "key:level"; the key is name:company or name:* for
// sessions and reports, and table:field:company, table:*:company, table:field:* or table:*:* for table fields.

#include <cstdint>
#include <span>
#include <string_view>

#include "vm/builtin_registry.h"
#include "vm/process/extension.h"

namespace tarv {

struct mir_process;

namespace builtins {

struct LoadedForm;

enum class SensitivityKind : int32_t { kSession = 1, kReport = 2, kTableField = 3 };

/// The highest level among the keys of the name in the process's company; 0 when none matches, and -1 when the
/// kind is unknown, its file cannot be read, or the name is empty. Each file is read once, at its first use.
int32_t rdi_sensitivity(const mir_process& process, int32_t kind, std::string_view name);

/// The larger of `level` and the levels of the table fields of the forms of a set: each
/// field of a form's list that a dictionary column governs and whose element is 1 or -1.
int32_t forms_sensitivity(const mir_process& process, std::span<const LoadedForm> forms, int32_t level);

/// The maximum level of the table fields of the process's report, which the report's start sets.
struct ReportSensitivity : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kOther;
    int32_t table_fields = 0;
};

/// Forgets the files read, so that the next look-up reads them again.
void sens_reset();

BuiltinFamily sensitivity_builtins();

}  // namespace builtins
}  // namespace tarv
