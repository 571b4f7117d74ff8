#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "object/opcodes.h"

// Decoding of instructions. Positions and targets are offsets in the code that is passed. Every decoder checks that
// the instruction is well-formed and lies within that code; what its operands refer to is the verifier's business.

namespace tarv::object {

using Code = std::span<const uint8_t>;

/// What an instruction's `operand` is.
enum class OperandRole : uint8_t {
    kNone,
    kSymbol,
    kSymbolPair,  // X; Y is in `second`
    kFunction,    // also of SUB_TEXT, whose `target` is the function's SUB_LINK
    kBuiltin,
    kConstant,  // the magnitude, for the PUSHNEG forms
    kDouble,
    kString,  // also of LINE, whose line number is in `second`
};

struct Instruction {
    Opcode opcode = Opcode::NOP;
    OperandRole role = OperandRole::kNone;
    uint8_t argument_count = 0;  // of a call
    uint16_t second = 0;
    uint32_t operand = 0;
    uint32_t position = 0;
    uint32_t length = 0;
    std::optional<int64_t> target;  // of a branch, a direct call or a SUB_TEXT

    uint32_t next() const { return position + length; }
};

/// The operands of SUB_LINK, CAT_N and SWITCH_T are left to their own decoders below. The length of a SUB_LINK is
/// that of a trailer, or else that of an entry.
std::optional<Instruction> decode_instruction(Code code, uint32_t position);

/// The length of the instruction at `position`, or 0 when there is none.
uint32_t instruction_length(Code code, uint32_t position);

/// SUB_LINK: 32-bit length (opcode included), 8-bit number of arguments, 16-bit numbers of locals and of statics, and
/// a 16-bit symbol number for each. Bit 15 marks an argument that is passed by reference.
inline constexpr uint16_t kByReference = 0x8000;  // the bit of a descriptor

struct SubLink {
    struct Argument {
        uint16_t symbol;
        bool by_reference;
    };

    std::vector<Argument> arguments;
    std::vector<uint16_t> locals;
    std::vector<uint16_t> statics;  // the extern, global and static variables that the function uses
    uint32_t length = 0;            // set by the decoder
};

std::optional<SubLink> decode_sub_link(Code code, uint32_t position);
void append_sub_link(std::vector<uint8_t>& code, const SubLink& link);

/// SUB_LINK as an entry instruction within a function's body: 8-bit number of parameters, 8-bit number of further
/// entries, then a 16-bit descriptor for each parameter as in SubLink, and the further 16-bit entries, which the
/// machine steps over. A SUB_LINK that reads as a trailer is one, so that walks over the code need no other knowledge;
/// the verifier refuses an entry that would read as a trailer.
struct EntryLink {
    std::vector<SubLink::Argument> parameters;
    uint8_t skipped = 0;
    uint32_t length = 0;  // set by the decoder
};

std::optional<EntryLink> decode_entry_link(Code code, uint32_t position);

/// The first byte of a self-describing operand, which tells how many bytes follow and what they mean.
enum class ValueKind : uint8_t {
    kAbsent,
    kStack,  // pops T
    kSymbol8,
    kSymbol16,
    kString8,
    kString16,
    kString24,
    kInteger8,
    kInteger16,
    kInteger24,
    kInteger32,
    kDouble8,
    kDouble16,
    kNextOnStack,  // CAT_N only: the next of the stack entries that it takes
};

uint32_t value_size(ValueKind kind);
OperandRole value_role(ValueKind kind);

/// The narrowest kind that holds a symbol number, a string offset or an integer.
ValueKind symbol_kind(uint32_t number);
ValueKind string_kind(uint32_t offset);
ValueKind integer_kind(uint32_t value);

struct TypedValue {
    ValueKind kind = ValueKind::kAbsent;
    uint32_t value = 0;
};

/// CAT_N: the number of stack entries taken, the destination, the sources, and a 0.
struct Concatenation {
    uint8_t stack_count = 0;  // counts only from 2 up
    TypedValue destination;   // kStack: a new temporary, which is pushed
    std::vector<TypedValue> sources;
    uint32_t length = 0;
};

std::optional<Concatenation> decode_concatenation(Code code, uint32_t position);

/// SWITCH_T: the selector; the number of entries, the default distance, base and step as typed integers; the kinds of
/// the keys and of the distances; the entries. Distances count backward from the byte after the opcode.
///
/// Keys ascend: strings by unsigned bytes, integers as unsigned 32-bit numbers. An integer key stands for the value
/// base + key * step, and all of that arithmetic is unsigned too.
struct SwitchTable {
    struct Entry {
        uint32_t key;       // the entry's own index when `key_kind` is kAbsent
        uint32_t distance;  // 0: the default
    };

    TypedValue selector;
    uint32_t default_distance = 0;  // 0: go on after the table
    uint32_t base = 0;
    uint32_t step = 0;  // 0 stands for 1
    ValueKind key_kind = ValueKind::kAbsent;
    std::vector<Entry> entries;

    // Set by the decoder.
    ValueKind distance_kind = ValueKind::kInteger8;
    uint32_t position = 0;
    uint32_t length = 0;

    /// Where an entry's distance leads; 0 gives the default.
    int64_t target(uint32_t distance) const;
    /// In a table with integer keys or none: the entry that a long selects, or their number for the default.
    size_t entry_for(int32_t value) const;
    int64_t target_for(int32_t value) const;
};

std::optional<SwitchTable> decode_switch_table(Code code, uint32_t position);

/// Writes the header's numbers and the distances as narrow as they can be.
void append_switch_table(std::vector<uint8_t>& code, const SwitchTable& table);

}  // namespace tarv::object
