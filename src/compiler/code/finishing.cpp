#include "compiler/code/finishing.h"

#include <algorithm>
#include <cstdlib>

#include "compiler/code/object_tables.h"

namespace tarv::compiler {
namespace {

using object::OperandFormat;

constexpr uint32_t kMaxStringOffset = (1 << 24) - 1;

bool is_symbolic_call(Opcode opcode) {
    return is_between(opcode, Opcode::S_JSR, Opcode::S_JSR_0P);
}

/// Passes every symbol number and every string number in the code to a function that returns what takes its place.
template <class OnSymbol, class OnString>
void visit_operands(Routine& routine, OnSymbol on_symbol, OnString on_string) {
    for (Op& op : routine.ops) {
        if (is_symbolic_call(op.opcode)) continue;
        switch (opcode_info(op.opcode).format) {
            case OperandFormat::kSymbolPair:
            case OperandFormat::kSymbolPair8: op.second = on_symbol(op.second); [[fallthrough]];
            case OperandFormat::kIndex:
            case OperandFormat::kSymbol8: op.operand = on_symbol(op.operand); break;
            case OperandFormat::kString8:
            case OperandFormat::kString16:
            case OperandFormat::kString24:
            case OperandFormat::kLine: op.operand = on_string(op.operand); break;
            case OperandFormat::kSwitch: {
                object::SwitchTable& table = routine.switches[op.operand];
                if (table.selector.kind != object::ValueKind::kStack)
                    table.selector.value = on_symbol(table.selector.value);
                if (value_role(table.key_kind) != object::OperandRole::kString) break;
                for (auto& entry : table.entries) entry.key = on_string(entry.key);
                break;
            }
            default: break;
        }
    }
}

/// The newest variables come first.
std::vector<uint16_t> numbers_of(const std::vector<SymbolRecord*>& variables) {
    std::vector<uint16_t> numbers;
    std::transform(variables.rbegin(), variables.rend(), std::back_inserter(numbers),
                   std::mem_fn(&SymbolRecord::number));
    return numbers;
}

object::SubLink trailer_of(const Function& function) {
    object::SubLink link{.locals = numbers_of(function.locals), .statics = numbers_of(function.statics)};
    for (const SymbolRecord* parameter : function.required_parameters()) {
        link.arguments.push_back({parameter->number, parameter->has(flag::kRefArg)});
    }
    return link;
}

/// Gives the used records of a list the numbers from 0 on, and the others 0.
template <class Record>
void renumber(const std::vector<Record*>& list) {
    for (uint16_t next = 0; Record * record : list) record->number = record->state.used ? next++ : 0;
}

/// The lists of the symbol table stay as they are, so that the old numbers in the code still find their records.
class Finisher {
public:
    explicit Finisher(Unit& unit)
        : unit_(unit), symbols_(unit.symbols), string_offsets_(unit.symbols.string_pool.list().size()) {}

    object::ObjectFile finish() && {
        func_mark_reachable();
        code_mark_referenced();
        renumber(symbols_.function_list);
        renumber(symbols_.symbol_list);
        lay_out_strings();
        fill_object_tables(unit_, object_);
        lay_out_functions();

        append_routine(unit_.start_code);
        for (Function* function : bodies_) {
            function->code.ops.front().operand = function->number;
            append_routine(function->code);
            append_sub_link(object_.code, trailer_of(*function));
        }
        return std::move(object_);
    }

private:
    void func_mark_reachable() {
        for (Function* function : symbols_.function_list) function->state.used = false;
        for (std::vector<Function*> pending{unit_.main}; !pending.empty();) {
            Function* const function = pending.back();
            pending.pop_back();
            if (std::exchange(function->state.used, true)) continue;
            pending.insert(pending.end(), function->callees.begin(), function->callees.end());
        }
        const auto is_listed = [&](const Function* function) {
            return function->number < symbols_.function_list.size() &&
                   symbols_.function_list[function->number] == function;
        };
        for (Function* function : unit_.bodies) {
            if (function->state.used && is_listed(function)) bodies_.push_back(function);
        }
    }

    /// An external variable stays in any case, since other objects of the process may count on it.
    void code_mark_referenced() {
        for (SymbolRecord* symbol : symbols_.symbol_list) {
            symbol->state.used = symbol->has(flag::kExtern) && !symbol->has(flag::kDdName);
        }
        const auto mark_string = [&](uint32_t number) {
            string_offsets_[number] = 0;
            return number;
        };
        for (Function* function : bodies_) {
            for (const auto& list : {function->required_parameters(), {function->locals}, {function->statics}}) {
                for (SymbolRecord* symbol : list) symbol->state.used = true;
            }
            visit_operands(function->code, std::identity(), mark_string);
        }
    }

    void lay_out_strings() {
        for (size_t number = 0; number < string_offsets_.size(); ++number) {
            std::optional<uint32_t>& offset = string_offsets_[number];
            if (!offset) continue;
            offset = object_.strings.add(symbols_.string_pool.list()[number]);
            if (!offset || *offset > kMaxStringOffset) unit_.diagnostics.compile_fatal("String constants too large");
        }
    }

    /// The size of code does not change any more, since the widths of operands have been chosen.
    void lay_out_functions() {
        uint32_t offset = byte_offsets(unit_.start_code).back();
        for (const Function* function : bodies_) {
            object_.functions[function->number].offset = offset;
            std::vector<uint8_t> trailer;
            append_sub_link(trailer, trailer_of(*function));
            offset += byte_offsets(function->code).back() + trailer.size();
        }
    }

    void append_routine(Routine& routine) {
        visit_operands(
            routine, [&](uint32_t number) { return symbols_.symbol_list[number]->number; },
            [&](uint32_t number) { return *string_offsets_[number]; });
        const std::vector<uint32_t> offsets = byte_offsets(routine);
        for (Position position = 0; position < routine.ops.size(); ++position) {
            Op& op = routine.ops[position];
            if (is_symbolic_call(op.opcode))
                resolve_call(op, object_.code.size() + offsets[position + 1] - sizeof(uint16_t));
        }
        encode(routine, object_.code);
    }

    /// `field` is the offset of the call's last two bytes, from which a distance counts.
    void resolve_call(Op& call, int64_t field) const {
        const Function& function = *symbols_.function_list[call.operand];
        const int64_t distance = object_.functions[function.number].offset - field;
        if (!function.has_body || std::abs(distance) > UINT16_MAX) {
            call.operand = function.number;
            return;
        }
        const Opcode forward = opcode_info(call.opcode).related;
        call.opcode = distance >= 0 ? forward : opcode_info(forward).related;
        call.operand = std::abs(distance);
    }

    Unit& unit_;
    SymbolTable& symbols_;
    std::vector<Function*> bodies_;                        // those that stay
    std::vector<std::optional<uint32_t>> string_offsets_;  // by number; nothing for a string that goes
    object::ObjectFile object_;
};

}  // namespace

object::ObjectFile code_finish_program(Unit& unit) {
    return Finisher(unit).finish();
}

}  // namespace tarv::compiler
