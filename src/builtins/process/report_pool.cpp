#include "builtins/process/report_pool.h"

#include "builtins/process/common.h"
#include "builtins/sensitivity/sensitivity.h"
#include "vm/settings.h"
#include "vm/values/assignment.h"
#include "vm/values/views.h"

namespace tarv::builtins {
namespace {

enum Mode { kPairVariables = 1, kFetch, kStore, kWatch, kRestore, kPairNames };
enum Outcome { kDone = 0, kUnknownProcess = 253, kWrongShape = 254, kWrongCall = 255 };
enum Column { kLocal, kRemote, kWatched, kColumnCount };

constexpr size_t kMaxName = 255;

/// The variables of other processes that the pools of one refer to. A handle may outlive the process that it leads to.
class RemoteVariables : public ProcessExtension {
public:
    static constexpr CleanUp kCleanUp = CleanUp::kOther;

    int32_t handle_of(const mir_process& owner, mir_symbol& variable) {
        const Entry entry{owner.pid, &variable};
        const auto index = std::ranges::find(entries_, entry) - entries_.begin();
        if (index == std::ssize(entries_)) entries_.push_back(entry);
        return static_cast<int32_t>(index) + 1;
    }

    mir_symbol* find(int32_t handle) const {
        if (handle < 1 || handle > std::ssize(entries_)) return nullptr;
        const auto [pid, variable] = entries_[handle - 1];
        const mir_process* const owner = find_process(pid);
        return owner && owner->destroy_phase == DestroyPhase::kAlive ? variable : nullptr;
    }

private:
    using Entry = std::pair<int32_t, mir_symbol*>;

    std::vector<Entry> entries_;
};

using Row = std::span<int32_t, kColumnCount>;

/// Nothing when the array does not have three columns.
std::optional<std::vector<Row>> rows_arg(BuiltinCall& call, int index) {
    const std::span<int32_t> cells = call.longs_arg(index);
    const std::vector<int32_t> shape = symbol_dimensions(call.arg(index));
    if (call.failed() || shape.size() != 2 || shape.back() != kColumnCount) return std::nullopt;
    std::vector<Row> rows;
    for (size_t first = 0; first + kColumnCount <= cells.size(); first += kColumnCount) {
        rows.push_back(cells.subspan(first).first<kColumnCount>());
    }
    return rows;
}

struct LocalVariable {
    mir_symbol* symbol;  // null when there is none of that name
    std::string name;
};

std::vector<LocalVariable> given_variables(BuiltinCall& call) {
    std::vector<LocalVariable> variables;
    for (int index = 3; index < call.argc(); ++index) {
        const bool is_variable = !call.process().cpu.stack.holds(call.arg(index));
        variables.push_back({is_variable ? &call.arg(index) : nullptr, call.arg(index).name});
    }
    return variables;
}

std::vector<LocalVariable> named_variables(BuiltinCall& call) {
    std::vector<LocalVariable> variables;
    if (call.buffer_arg(4).empty()) return variables;
    const mir_symbol& names = call.arg(4);
    const auto available = static_cast<int32_t>(symbol_bytes(names).size() / names.length);
    for (int32_t index = 0; index < std::min(call.long_arg(3), available); ++index) {
        mir_symbol element;
        point_at_string(element, names, static_cast<size_t>(index) * names.length);
        std::string name = get_bounded_text(element, kMaxName, kStripBlanks | kCutSilently);
        variables.push_back({find_variable(call.process(), name), std::move(name)});
    }
    return variables;
}

/// What a report holds is as sensitive as the most sensitive table field among its variables.
void note_sensitivity(mir_process& caller, const std::vector<LocalVariable>& variables) {
    if (settings().sens_labeling_enabled == 0) return;
    int32_t level = 0;
    for (const auto& [local, name] : variables) {
        if (!local || !local->has(sym::DD_NAME)) continue;
        level = std::max(level, rdi_sensitivity(caller, static_cast<int32_t>(SensitivityKind::kTableField), name));
    }
    caller.extension<ReportSensitivity>().table_fields = level;
}

Outcome pair_variables(BuiltinCall& call, const std::vector<LocalVariable>& variables) {
    mir_process* const other = process_arg(call, 1);
    if (!other) return kUnknownProcess;
    const std::optional<std::vector<Row>> rows = rows_arg(call, 2);
    if (!rows || rows->size() != variables.size()) return kWrongShape;

    mir_process& caller = call.process();
    for (size_t index = 0; const auto& [local, name] : variables) {
        const Row row = (*rows)[index++];
        mir_symbol* const remote = local ? find_variable(*other, name) : nullptr;
        row[kLocal] = remote ? caller.handles.mir_pointer_handle(HandleKind::kSymbol, local) : 0;
        row[kRemote] = remote ? caller.extension<RemoteVariables>().handle_of(*other, *remote) : 0;
        row[kWatched] = 0;
    }
    note_sensitivity(caller, variables);
    return kDone;
}

void apply_to_row(mir_process& caller, Mode mode, Row row) {
    mir_symbol* const local = pointer_handle_find<mir_symbol>(HandleKind::kSymbol, row[kLocal]);
    if (!local) return;
    if (mode == kWatch || mode == kRestore) {
        SavedCopies& copies = caller.change_checks;
        const auto result = mode == kWatch ? copies.saved_copy_set(*local) : copies.saved_copy_restore_previous(*local);
        row[kWatched] = result < 0 ? 0 : row[kLocal];
    } else if (mir_symbol* const remote = caller.extension<RemoteVariables>().find(row[kRemote])) {
        mode == kFetch ? mir_assign_symbol(*local, *remote) : mir_assign_symbol(*remote, *local);
    }
}

Outcome apply_to_rows(BuiltinCall& call, Mode mode) {
    const std::optional<std::vector<Row>> rows = rows_arg(call, 1);
    if (!rows) return kWrongShape;
    for (const Row row : *rows) {
        if (!call.failed()) apply_to_row(call.process(), mode, row);
    }
    return kDone;
}

Outcome run_mode(BuiltinCall& call, int32_t mode) {
    if (mode == kPairVariables && call.argc() >= 3) return pair_variables(call, given_variables(call));
    if (mode == kPairNames && call.argc() == 5) return pair_variables(call, named_variables(call));
    if (mode >= kFetch && mode <= kRestore && call.argc() == 2) return apply_to_rows(call, static_cast<Mode>(mode));
    return kWrongCall;
}

}  // namespace

BuiltinResult handle_report_pool(BuiltinCall& call) {
    return call.return_long(run_mode(call, call.long_arg(0)));
}

}  // namespace tarv::builtins
