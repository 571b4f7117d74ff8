#include "object/instruction.h"

#include <algorithm>
#include <string>

#include "util/bytes.h"

namespace tarv::object {
namespace {

constexpr uint32_t kSubLinkHeaderSize = 10;

struct ValueKindInfo {
    uint8_t size;
    OperandRole role;
};

constexpr ValueKindInfo kValueKinds[] = {
    {0, OperandRole::kNone},     {0, OperandRole::kNone},     {1, OperandRole::kSymbol},   {2, OperandRole::kSymbol},
    {1, OperandRole::kString},   {2, OperandRole::kString},   {3, OperandRole::kString},   {1, OperandRole::kConstant},
    {2, OperandRole::kConstant}, {3, OperandRole::kConstant}, {4, OperandRole::kConstant}, {1, OperandRole::kDouble},
    {2, OperandRole::kDouble},   {0, OperandRole::kNone},
};
static_assert(std::size(kValueKinds) == static_cast<size_t>(ValueKind::kNextOnStack) + 1);

/// Reads the operands of one instruction; its position is an offset in the code.
class OperandReader : public ByteReader {
public:
    OperandReader(Code code, uint32_t position)
        : ByteReader({reinterpret_cast<const char*>(code.data()), code.size()}), start_(position) {
        seek(position);
    }

    void expect(Opcode opcode) {
        if (read<uint8_t>() != static_cast<uint8_t>(opcode)) fail();
    }

    uint32_t number(uint32_t size) {
        uint32_t value = 0;
        for (const char byte : bytes(size)) value = value << 8 | static_cast<uint8_t>(byte);
        return value;
    }

    /// The end of a distance that the next field holds.
    template <class Distance>
    int64_t target(int direction) {
        const int64_t origin = position();
        return origin + direction * int64_t{read<Distance>()};
    }

    ValueKind kind() {
        const uint8_t byte = read<uint8_t>();
        if (byte >= std::size(kValueKinds)) fail();
        return ok() ? static_cast<ValueKind>(byte) : ValueKind::kAbsent;
    }

    TypedValue value() {
        const ValueKind value_kind = kind();
        return {value_kind, number(value_size(value_kind))};
    }

    uint32_t integer() {
        const TypedValue typed = value();
        if (typed.kind != ValueKind::kAbsent && value_role(typed.kind) != OperandRole::kConstant) fail();
        return typed.value;
    }

    uint32_t length() const { return position() - start_; }

private:
    uint32_t start_;
};

class OperandWriter {
public:
    explicit OperandWriter(std::vector<uint8_t>& code) : code_(code) {}

    void byte(auto enumerator) { code_.push_back(static_cast<uint8_t>(enumerator)); }

    void number(uint32_t value, uint32_t size) {
        while (size-- > 0) code_.push_back(value >> (8 * size));
    }

    void value(TypedValue typed) {
        byte(typed.kind);
        number(typed.value, value_size(typed.kind));
    }

    void integer(uint32_t number) { value({integer_kind(number), number}); }

private:
    std::vector<uint8_t>& code_;
};

template <class Decoded>
uint32_t length_of(const std::optional<Decoded>& decoded) {
    return decoded ? decoded->length : 0;
}

uint32_t variable_length(Opcode opcode, Code code, uint32_t position) {
    if (opcode == Opcode::SUB_LINK) {
        if (const uint32_t trailer = length_of(decode_sub_link(code, position))) return trailer;
        return length_of(decode_entry_link(code, position));
    }
    if (opcode == Opcode::CAT_N) return length_of(decode_concatenation(code, position));
    return length_of(decode_switch_table(code, position));
}

void read_operands(OperandReader& in, Instruction& instruction) {
    using enum OperandFormat;
    const OpcodeInfo& info = opcode_info(instruction.opcode);
    const uint32_t size = info.length - 1;
    const auto operand = [&](OperandRole role, uint32_t operand_size) {
        instruction.role = role;
        instruction.operand = in.number(operand_size);
    };
    const bool is_symbolic_call = is_between(instruction.opcode, Opcode::S_JSR, Opcode::S_JSR_0P);
    const OperandRole index_role = is_symbolic_call ? OperandRole::kFunction : OperandRole::kSymbol;

    if (info.format == kCountCallForward || info.format == kCountCallBackward || info.format == kCountIndex) {
        instruction.argument_count = in.read<uint8_t>();
    }
    switch (info.format) {
        case kIndex:
        case kCountIndex: operand(index_role, 2); break;
        case kSymbol8: operand(OperandRole::kSymbol, size); break;
        case kBranch: instruction.target = in.target<int16_t>(1); break;
        case kBranchForward: instruction.target = in.target<uint8_t>(1); break;
        case kBranchBackward: instruction.target = in.target<uint8_t>(-1); break;
        case kCallForward:
        case kCountCallForward: instruction.target = in.target<uint16_t>(1); break;
        case kCallBackward:
        case kCountCallBackward: instruction.target = in.target<uint16_t>(-1); break;
        case kBuiltin8:
        case kBuiltin: operand(OperandRole::kBuiltin, size); break;
        case kBuiltin8Count:
        case kBuiltinCount:
            operand(OperandRole::kBuiltin, size - 1);
            instruction.argument_count = in.read<uint8_t>();
            break;
        case kSymbolPair:
        case kSymbolPair8:
            operand(OperandRole::kSymbolPair, size / 2);
            instruction.second = in.number(size / 2);
            break;
        case kSubText:
            instruction.target = int64_t{instruction.position} + in.read<uint32_t>();
            operand(OperandRole::kFunction, 2);
            break;
        case kConstant8:
        case kConstant16:
        case kConstant32: operand(OperandRole::kConstant, size); break;
        case kDouble8:
        case kDouble16: operand(OperandRole::kDouble, size); break;
        case kString8:
        case kString16:
        case kString24: operand(OperandRole::kString, size); break;
        case kLine:
            instruction.second = in.read<uint16_t>();
            operand(OperandRole::kString, 3);
            break;
        case kNone:
        case kSubLink:
        case kCatN:
        case kSwitch: break;
    }
}

bool is_key_kind(ValueKind kind) {
    if (kind == ValueKind::kAbsent) return true;
    const OperandRole role = value_role(kind);
    return role != OperandRole::kNone && role != OperandRole::kSymbol && kind != ValueKind::kInteger24;
}

}  // namespace

std::optional<Instruction> decode_instruction(Code code, uint32_t position) {
    if (position >= code.size() || !is_executable(code[position])) return std::nullopt;
    Instruction instruction;
    instruction.opcode = static_cast<Opcode>(code[position]);
    instruction.position = position;
    instruction.length = instruction_length(code, position);
    if (instruction.length == 0) return std::nullopt;
    OperandReader in(code, position + 1);
    read_operands(in, instruction);
    return instruction;
}

uint32_t instruction_length(Code code, uint32_t position) {
    if (position >= code.size() || !is_executable(code[position])) return 0;
    const auto opcode = static_cast<Opcode>(code[position]);
    const uint32_t length = opcode_info(opcode).length;
    if (length == 0) return variable_length(opcode, code, position);
    return length <= code.size() - position ? length : 0;
}

std::optional<SubLink> decode_sub_link(Code code, uint32_t position) {
    OperandReader in(code, position);
    in.expect(Opcode::SUB_LINK);
    SubLink link;
    link.length = in.read<uint32_t>();
    const size_t arguments = in.read<uint8_t>();
    const size_t locals = in.read<uint16_t>();
    const size_t statics = in.read<uint16_t>();
    const size_t list_size = 2 * (arguments + locals + statics);
    if (!in.ok() || link.length != kSubLinkHeaderSize + list_size || list_size > in.remaining()) return std::nullopt;

    for (size_t i = 0; i < arguments; ++i) {
        const uint16_t entry = in.read<uint16_t>();
        link.arguments.push_back({static_cast<uint16_t>(entry & ~kByReference), (entry & kByReference) != 0});
    }
    for (size_t i = 0; i < locals; ++i) link.locals.push_back(in.read<uint16_t>());
    for (size_t i = 0; i < statics; ++i) link.statics.push_back(in.read<uint16_t>());
    return link;
}

std::optional<EntryLink> decode_entry_link(Code code, uint32_t position) {
    OperandReader in(code, position);
    in.expect(Opcode::SUB_LINK);
    EntryLink link;
    const size_t parameters = in.read<uint8_t>();
    link.skipped = in.read<uint8_t>();
    const size_t list_size = 2 * (parameters + link.skipped);
    if (!in.ok() || list_size > in.remaining()) return std::nullopt;
    for (size_t i = 0; i < parameters; ++i) {
        const uint16_t entry = in.read<uint16_t>();
        link.parameters.push_back({static_cast<uint16_t>(entry & ~kByReference), (entry & kByReference) != 0});
    }
    link.length = static_cast<uint32_t>(3 + list_size);
    return link;
}

void append_sub_link(std::vector<uint8_t>& code, const SubLink& link) {
    OperandWriter out(code);
    out.byte(Opcode::SUB_LINK);
    out.number(kSubLinkHeaderSize + 2 * (link.arguments.size() + link.locals.size() + link.statics.size()), 4);
    out.number(link.arguments.size(), 1);
    out.number(link.locals.size(), 2);
    out.number(link.statics.size(), 2);
    for (const auto& argument : link.arguments) {
        out.number(argument.symbol | (argument.by_reference ? kByReference : 0), 2);
    }
    for (const uint16_t symbol : link.locals) out.number(symbol, 2);
    for (const uint16_t symbol : link.statics) out.number(symbol, 2);
}

uint32_t value_size(ValueKind kind) {
    return kValueKinds[static_cast<uint8_t>(kind)].size;
}

OperandRole value_role(ValueKind kind) {
    return kValueKinds[static_cast<uint8_t>(kind)].role;
}

ValueKind symbol_kind(uint32_t number) {
    return number <= UINT8_MAX ? ValueKind::kSymbol8 : ValueKind::kSymbol16;
}

ValueKind string_kind(uint32_t offset) {
    if (offset <= UINT8_MAX) return ValueKind::kString8;
    return offset <= UINT16_MAX ? ValueKind::kString16 : ValueKind::kString24;
}

ValueKind integer_kind(uint32_t value) {
    if (value <= UINT8_MAX) return ValueKind::kInteger8;
    return value <= UINT16_MAX ? ValueKind::kInteger16 : ValueKind::kInteger32;
}

std::optional<Concatenation> decode_concatenation(Code code, uint32_t position) {
    OperandReader in(code, position);
    in.expect(Opcode::CAT_N);
    Concatenation concatenation;
    concatenation.stack_count = in.read<uint8_t>();
    concatenation.destination = in.value();
    for (TypedValue source = in.value(); source.kind != ValueKind::kAbsent; source = in.value()) {
        concatenation.sources.push_back(source);
    }
    if (!in.ok() || concatenation.destination.kind == ValueKind::kAbsent) return std::nullopt;
    concatenation.length = in.length();
    return concatenation;
}

int64_t SwitchTable::target(uint32_t distance) const {
    if (distance == 0) distance = default_distance;
    return distance == 0 ? int64_t{position} + length : int64_t{position} + 1 - distance;
}

size_t SwitchTable::entry_for(int32_t value) const {
    const uint32_t offset = static_cast<uint32_t>(value) - base;
    const uint32_t divisor = std::max(step, 1u);
    if (offset % divisor != 0) return entries.size();
    const uint32_t key = offset / divisor;
    if (key_kind == ValueKind::kAbsent) return std::min<size_t>(key, entries.size());
    const auto found = std::ranges::lower_bound(entries, key, {}, &Entry::key);
    return found != entries.end() && found->key == key ? found - entries.begin() : entries.size();
}

int64_t SwitchTable::target_for(int32_t value) const {
    const size_t entry = entry_for(value);
    return target(entry < entries.size() ? entries[entry].distance : 0);
}

std::optional<SwitchTable> decode_switch_table(Code code, uint32_t position) {
    OperandReader in(code, position);
    in.expect(Opcode::SWITCH_T);
    SwitchTable table;
    table.selector = in.value();
    const uint64_t count = in.integer();
    table.default_distance = in.integer();
    table.base = in.integer();
    table.step = in.integer();
    table.key_kind = in.kind();
    table.distance_kind = in.kind();
    if (!in.ok() || !is_key_kind(table.key_kind) || value_role(table.distance_kind) != OperandRole::kConstant) {
        return std::nullopt;
    }

    const uint32_t key_size = value_size(table.key_kind);
    const uint32_t distance_size = value_size(table.distance_kind);
    if (count * (key_size + distance_size) > in.remaining()) return std::nullopt;
    table.entries.reserve(count);
    for (uint32_t index = 0; index < count; ++index) {
        const uint32_t key = key_size == 0 ? index : in.number(key_size);
        table.entries.push_back({key, in.number(distance_size)});
    }
    table.position = position;
    table.length = in.length();
    return table;
}

void append_switch_table(std::vector<uint8_t>& code, const SwitchTable& table) {
    uint32_t longest = 0;
    for (const auto& entry : table.entries) longest = std::max(longest, entry.distance);
    const ValueKind distance_kind = integer_kind(longest);

    OperandWriter out(code);
    out.byte(Opcode::SWITCH_T);
    out.value(table.selector);
    out.integer(table.entries.size());
    out.integer(table.default_distance);
    out.integer(table.base);
    out.integer(table.step);
    out.byte(table.key_kind);
    out.byte(distance_kind);
    for (const auto& entry : table.entries) {
        out.number(entry.key, value_size(table.key_kind));
        out.number(entry.distance, value_size(distance_kind));
    }
}

}  // namespace tarv::object
