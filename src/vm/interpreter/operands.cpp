#include "vm/interpreter/operands.h"

#include <cmath>

#include "text/byte_compare.h"
#include "util/numbers.h"
#include "vm/values/access.h"

namespace tarv {
namespace {

using object::OperandRole;
using object::SwitchTable;
using object::ValueKind;

constexpr double kSwitchTolerance = 1e-7;

/// `compare` orders a key against the selector.
template <class Compare>
int64_t search(const SwitchTable& table, Compare compare) {
    const auto entry = std::ranges::partition_point(table.entries, [&](auto entry) { return compare(entry.key) < 0; });
    return table.target(entry != table.entries.end() && compare(entry->key) == 0 ? entry->distance : 0);
}

int64_t target_for_text(const SwitchTable& table, const oic_object& object, std::string_view text) {
    return search(table, [&](uint32_t key) { return TSSstrcmp_diff(object.file.strings.at(key), text); });
}

int64_t target_for_double(const SwitchTable& table, const oic_object& object, double value) {
    value -= static_cast<int32_t>(table.base);
    if (const auto step = static_cast<int32_t>(table.step); step != 0) {
        if (al_double_cmp(std::fmod(value, step), 0, kSwitchTolerance) != 0) return table.target(0);
        value /= step;
    }
    return search(table, [&](uint32_t key) { return al_double_cmp(object.doubles[key], value, kSwitchTolerance); });
}

}  // namespace

mir_symbol& operand_symbol(mir_interp_state& cpu, object::TypedValue operand, mir_symbol& constant) {
    if (operand.kind == ValueKind::kStack) return cpu.stack.pop();
    if (operand.kind == ValueKind::kNextOnStack) {
        cpu.stack.set_top(cpu.stack.top() + 1);
        return cpu.stack.top_symbol();
    }
    const oic_object& object = *cpu.instance->object;
    switch (object::value_role(operand.kind)) {
        case OperandRole::kSymbol: return *cpu.instance->symbols[operand.value];
        case OperandRole::kString: become_string_constant(constant, object, operand.value); break;
        case OperandRole::kDouble: constant.become_double(object.doubles[operand.value]); break;
        default: constant.become_long(static_cast<int32_t>(operand.value));
    }
    return constant;
}

uint32_t switch_target(mir_interp_state& cpu, uint32_t position) {
    const oic_object& object = *cpu.instance->object;
    const SwitchTable& table = object.switches.at(position);
    mir_symbol constant;
    const mir_symbol& selector = operand_symbol(cpu, table.selector, constant);
    switch (object::value_role(table.key_kind)) {
        case OperandRole::kString: return static_cast<uint32_t>(target_for_text(table, object, get_sval(selector)));
        case OperandRole::kDouble: return static_cast<uint32_t>(target_for_double(table, object, get_dval(selector)));
        default: return static_cast<uint32_t>(table.target_for(get_lval(selector)));
    }
}

}  // namespace tarv
