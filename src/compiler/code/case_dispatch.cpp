#include "compiler/code/case_dispatch.h"

#include <algorithm>

#include "compiler/code/emission.h"

namespace tarv::compiler {
namespace {

using object::SwitchTable;

/// With this many slots to a value, a table is searched instead of indexed.
constexpr uint32_t kSparseSlots = 3;

bool fits_table(const CaseList& list) {
    const CaseKind kind = case_kind(list.selector.type);
    return kind != CaseKind::kOther && !list.entries.empty() &&
           std::ranges::all_of(list.entries, [&](const auto& entry) {
               return entry.value.is_constant && case_kind(entry.value.type) == kind;
           });
}

/// The smallest difference between neighbours if all keys are multiples of it, else 1.
uint32_t common_step(const std::vector<SwitchTable::Entry>& entries, Diagnostics& diagnostics) {
    uint32_t step = entries.size() > 1 ? UINT32_MAX : 1;
    for (size_t index = 1; index < entries.size(); ++index) {
        step = std::min(step, entries[index].key - entries[index - 1].key);
    }
    if (step == 0) diagnostics.compile_fatal("Duplicate value in case.");
    return std::ranges::all_of(entries, [&](const auto& entry) { return entry.key % step == 0; }) ? step : 1;
}

void normalise_integers(SwitchTable& table, Diagnostics& diagnostics) {
    table.base = table.entries.front().key;
    for (auto& entry : table.entries) entry.key -= table.base;
    const uint32_t step = common_step(table.entries, diagnostics);
    for (auto& entry : table.entries) entry.key /= step;
    table.step = step == 1 ? 0 : step;

    const uint32_t last_slot = table.entries.back().key;
    if (last_slot / table.entries.size() >= kSparseSlots) {
        table.key_kind = object::integer_kind(last_slot);
        return;
    }
    std::vector<SwitchTable::Entry> slots;
    for (uint32_t slot = 0; slot <= last_slot; ++slot) slots.push_back({slot, 0});
    for (const auto& entry : table.entries) slots[entry.key] = entry;
    table.entries = std::move(slots);
}

/// A variable is named by the instruction, and then is not pushed.
object::TypedValue take_selector(CodeBuffer& code, const CaseList& list) {
    if (!code.is_only(Opcode::PUSH, list.selector.code_start, list.selector_end)) return {object::ValueKind::kStack};
    const uint32_t variable = std::exchange(code[list.selector.code_start], {}).operand;
    return {object::symbol_kind(variable), variable};
}

void emit_table(Unit& unit, const CaseList& list) {
    const Position here = unit.code.position();
    SwitchTable table{.selector = take_selector(unit.code, list),
                      .default_distance = here - list.default_body.value_or(here)};
    for (const case_entry& entry : list.entries) {
        table.entries.push_back({static_cast<uint32_t>(entry.value.constant), here - entry.body});
    }
    if (list.selector.type == flag::kString) {
        const uint32_t last_string = std::ranges::max(table.entries, {}, &SwitchTable::Entry::key).key;
        table.key_kind = object::string_kind(unit.symbols.string_pool.largest_offset(last_string));
    } else {
        normalise_integers(table, unit.diagnostics);
    }
    unit.code.emit_switch(std::move(table));
}

void emit_comparisons(Unit& unit, const CaseList& list) {
    CodeBuffer& code = unit.code;
    for (const case_entry& entry : list.entries) {
        code.paste(entry.code);
        if (list.selector.type == flag::kString && entry.value.type != flag::kString)
            emit_builtin_call(unit, "chr$", 1);
        code.branch_to(Opcode::EQ21, entry.body);
    }
    code.emit(Opcode::POP);
    code.emit(Opcode::RESETBUF);
    if (list.default_body) code.branch_to(Opcode::BRA, *list.default_body);
}

}  // namespace

CaseKind case_kind(Type type) {
    if (type == flag::kLong || type == flag::kBoolean) return CaseKind::kInteger;
    return type == flag::kString ? CaseKind::kString : CaseKind::kOther;
}

void case_dispatch(Unit& unit, const CaseList& list) {
    if (fits_table(list)) return emit_table(unit, list);
    emit_comparisons(unit, list);
}

}  // namespace tarv::compiler
