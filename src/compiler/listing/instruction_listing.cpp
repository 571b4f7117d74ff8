#include "compiler/listing/instruction_listing.h"

#include <unordered_map>

#include "compiler/object_input.h"
#include "object/instruction.h"

namespace tarv::compiler {
namespace {

using namespace object;

constexpr std::string_view kGap = "   ";

bool has_argument_count(OperandFormat format) {
    using enum OperandFormat;
    return format == kCountCallForward || format == kCountCallBackward || format == kCountIndex ||
           format == kBuiltin8Count || format == kBuiltinCount;
}

class InstructionLister {
public:
    InstructionLister(const ObjectFile& file, Diagnostics& diagnostics, std::string& out, bool read_back)
        : file_(file), diagnostics_(diagnostics), out_(out), read_back_(read_back) {
        for (size_t number = 0; number < file.functions.size(); ++number) {
            if (!file.functions[number].external) function_at_.emplace(file.functions[number].offset, number);
        }
    }

    /// Returns the instruction's length.
    uint32_t list_instruction(uint32_t position) {
        const auto instruction = decode_instruction(file_.code, position);
        if (!instruction || instruction->opcode == Opcode::CAT_N) diagnostics_.compile_fatal("ERROR IN OBJECT CODE");
        if (instruction->opcode == Opcode::SUB_TEXT) out_ += "\nfunction " + function_at(position) + ":\n";
        out_ += formatted("%5u\t%-8s", position, opcode_info(instruction->opcode).name.data());

        if (instruction->opcode == Opcode::SUB_LINK) {
            if (const auto trailer = decode_sub_link(file_.code, position)) {
                list_sub_link(*trailer);
            } else {
                list_entry_link(*decode_entry_link(file_.code, position));
            }
        } else if (instruction->opcode == Opcode::SWITCH_T) {
            list_switch(*decode_switch_table(file_.code, position));
        } else {
            list_operands(*instruction);
            out_ += '\n';
        }
        return instruction->length;
    }

private:
    void add(std::string_view operand) { (out_ += kGap) += operand; }

    void list_operands(const Instruction& instruction) {
        if (instruction.opcode == Opcode::SUB_TEXT) {
            const auto size = static_cast<int32_t>(*instruction.target - instruction.position);
            return add(formatted("size(%d) funnr <%u>", size, instruction.operand));
        }
        if (instruction.opcode == Opcode::LINE) {
            add(std::to_string(instruction.second));
            return add(string_at(instruction.operand));
        }
        if (instruction.target) {
            add(is_call(instruction.opcode) ? function_at(*instruction.target) : std::to_string(*instruction.target));
        } else if (instruction.role != OperandRole::kNone) {
            add(operand_text(instruction.role, instruction.operand));
        }
        if (instruction.role == OperandRole::kSymbolPair) add(symbol(instruction.second));
        if (has_argument_count(opcode_info(instruction.opcode).format)) add(std::to_string(instruction.argument_count));
    }

    std::string operand_text(OperandRole role, uint32_t number) {
        switch (role) {
            case OperandRole::kSymbol:
            case OperandRole::kSymbolPair: return symbol(number);
            case OperandRole::kFunction: return function_name(file_, checked(number, file_.functions));
            case OperandRole::kBuiltin: return file_.builtins[checked(number, file_.builtins)];
            case OperandRole::kDouble: return file_.doubles[checked(number, file_.doubles)];
            case OperandRole::kString: return '"' + string_at(number) + '"';
            case OperandRole::kNone:
            case OperandRole::kConstant: break;
        }
        return std::to_string(number);
    }

    void list_sub_link(const SubLink& link) {
        add(formatted("%zu arguments, %zu locals, %zu externs/global/statics:\n", link.arguments.size(),
                      link.locals.size(), link.statics.size()));
        list_arguments(link.arguments);
        for (const uint16_t number : link.locals) list_symbol("(loc)", number);
        for (const uint16_t number : link.statics) {
            list_symbol(has(number, flag::kStatic)   ? "(static)"
                        : has(number, flag::kExtern) ? "(extern)"
                                                     : "(global)",
                        number);
        }
    }

    /// An entry within a body lists its parameters as a trailer does; its further entries, which the machine steps
    /// over, are counted only.
    void list_entry_link(const EntryLink& link) {
        add(formatted("%zu arguments, %u locals, 0 externs/global/statics:\n", link.parameters.size(),
                      static_cast<unsigned>(link.skipped)));
        list_arguments(link.parameters);
    }

    void list_arguments(const std::vector<SubLink::Argument>& arguments) {
        for (const auto [number, by_reference] : arguments) {
            list_symbol(by_reference ? "(ref)" : has(number, flag::kConstArg) ? "(const)" : "(val)", number);
        }
    }

    void list_symbol(const char* tag, uint16_t number) {
        out_ += formatted("\t\t   %-10s%s\n", tag, symbol(number).c_str());
    }

    bool has(uint16_t number, uint32_t bit) { return (file_.symbols[checked(number, file_.symbols)].flags & bit) != 0; }

    void list_switch(const SwitchTable& table) {
        const auto target = [&](uint32_t distance) {
            return distance == 0 ? 0 : static_cast<int>(table.target(distance));
        };
        out_ += formatted("\n\tType arg:  %d\n", static_cast<int>(table.selector.kind));
        out_ += formatted("\tDept:      %zu\n", table.entries.size());
        out_ += formatted("\tDefault:   %d\n", target(table.default_distance));
        out_ += formatted("\tSubtract:  %d\n", static_cast<int>(table.base));
        out_ += formatted("\tDivide:\t   %d\n", static_cast<int>(table.step));
        out_ += table.key_kind == ValueKind::kAbsent ? "\tJump    -> addr\n" : "\tSearch  -> addr\n";
        out_ += "\t---------------\n";
        for (const auto [key, distance] : table.entries) {
            if (value_role(table.key_kind) == OperandRole::kString) {
                out_ += formatted("\t        -> %-5d \"%s\"\n", target(distance), string_at(key).c_str());
            } else {
                out_ += formatted("\t%-5d   -> %-5d\n", static_cast<int>(key), target(distance));
            }
        }
    }

    uint32_t checked(uint32_t number, const auto& table) {
        if (number >= table.size()) diagnostics_.compile_fatal("Symbol number '%u' not found.", number);
        return number;
    }

    std::string symbol(uint32_t number) { return symbol_name(file_, checked(number, file_.symbols)); }

    std::string string_at(uint32_t offset) {
        if (!file_.strings.contains(offset)) diagnostics_.compile_fatal("String with offset '%u' not found.", offset);
        return std::string(file_.strings.at(offset));
    }

    std::string function_at(int64_t offset) const {
        const auto found = function_at_.find(offset);
        if (found != function_at_.end()) return function_name(file_, found->second);
        if (!read_back_)
            diagnostics_.compile_fatal("Function with offset '%lld' not found.", static_cast<long long>(offset));
        return "[" + std::to_string(offset) + "]";
    }

    const ObjectFile& file_;
    Diagnostics& diagnostics_;
    std::string& out_;
    const bool read_back_;
    std::unordered_map<int64_t, size_t> function_at_;
};

}  // namespace

void list_code_range(const ObjectFile& file, Diagnostics& diagnostics, std::string& out, bool read_back) {
    InstructionLister lister(file, diagnostics, out, read_back);
    for (uint32_t position = 0; position < file.code.size();) position += lister.list_instruction(position);
}

}  // namespace tarv::compiler
