/*
 * Gives each process direct pointers to globals listed in kQuickAccessTable, so that code can
 * reach them by slot instead of by name. link_quick_access fills process.quick_access and makes
 * alias symbols share the storage of their variable; mir_set_predefined_long writes through a
 * slot.
 */
#include "vm/objects/quick_access.h"

#include "util/strings.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/values/access.h"

namespace tarv {
namespace {

static_assert(std::size(kQuickAccessTable) == kQuickAccessCount);

void share_value(mir_symbol& alias, const mir_symbol& variable) {
    constexpr uint32_t kShared = sym::kType | sym::ARRAY | sym::TSS_STRING | sym::STRIP_SYM | sym::EXPR;
    const char* const name = alias.name;
    alias = variable;
    alias.name = name;
    alias.flags &= kShared;
    // What passes this test shares through the copied fields. Otherwise the alias becomes a
    // pointer to the variable's contents, with after one element further on, or null when there
    // are no contents.
    if (variable.has(sym::STRING | sym::ARRAY)) return;
    alias.flags |= sym::POINTER;
    alias.contents = variable.contents;
    alias.after = variable.contents ? variable.contents + element_size(variable) : nullptr;
    alias.length = 1;
}

void trace_link(const QuickAccessRow& row, const mir_symbol* variable, const mir_symbol* alias) {
    const auto absence = [](const mir_symbol* symbol, std::string_view name) {
        return symbol ? "" : formatted("'%s' does not exist", name.data());
    };
    const std::string outcome =
        variable && alias ? "ok" : "FAILED " + absence(variable, row.name) + " " + absence(alias, row.alias);
    trace_print("\t\t\tlinking '%s' with '%s' %s\n", row.name.data(), row.alias.data(), outcome.c_str());
}

}  // namespace

void link_quick_access(const char* object_name) {
    const bool traced = tracing(dbg::kSymbolLoading, 2);
    if (traced) trace_print("link_quick_access for object '%s'\n", object_name);
    mir_process& process = *current_process();
    for (size_t slot = 0; slot < kQuickAccessCount; ++slot) {
        const QuickAccessRow& row = kQuickAccessTable[slot];
        mir_symbol*& variable = process.quick_access[slot];
        // A filled slot is not looked up again, but the alias below is shared afresh on each call,
        // since a later object may bring it.
        if (!variable && !row.name.empty()) {
            variable = process.find_global(row.name);
            if (variable) variable->qid = static_cast<int16_t>(slot);
        }
        if (row.alias.empty()) continue;
        mir_symbol* const alias = process.find_global(row.alias);
        if (traced) trace_link(row, variable, alias);
        if (alias && variable) share_value(*alias, *variable);
        // Follows share_value, whose assignment overwrites qid.
        if (alias) alias->qid = static_cast<int16_t>(slot);
    }
}

bool is_quick_access_alias(const mir_symbol& symbol) {
    const std::string_view name = symbol.name;
    // Rows without an alias hold an empty one, which an empty name would match.
    return !name.empty() &&
           std::ranges::find(kQuickAccessTable, name, &QuickAccessRow::alias) != std::end(kQuickAccessTable);
}

void mir_set_predefined_long(mir_process& process, size_t slot, int32_t number) {
    if (mir_symbol* const variable = process.quick_access[slot]) put_lval(*variable, number);
    // Happens even when the process has no such variable.
    if (slot == kErrorSlot && tracing(dbg::kFunctions | dbg::kCheckedLoop, 1)) process.cpu.error_flow_trace = true;
}

}  // namespace tarv
