#pragma once

#include <cstdint>
#include <string_view>

// The instruction set of the 4GL stack machine: the contract between the compiler and the interpreter.
//
// An instruction is one opcode byte and its operands, without alignment; every operand is big-endian. Below, T is the
// top of the symbol stack and S the entry under it; X and Y are symbols named by the operands.

namespace tarv::object {

enum class Opcode : uint8_t {
    NOP,
    PUSH,      // push a reference to X
    PUSH_B,    // the same, with a one-byte symbol number
    RESETBUF,  // drop the statement's temporary strings

    // Push a constant: a long, a negated long, a double by its number, a string by its offset in the pool.
    PUSHBYTE,
    PUSHINT,
    PUSHLONG,
    PUSHNEGB,
    PUSHNEGI,
    PUSHNEGL,
    PUSHFP_B,
    PUSHFP,
    PUSHS_B,
    PUSHS,
    PUSHS_3B,

    MOVE,      // S = T, pop both
    XY_MOVE,   // X = Y
    XY_MOV_B,  // the same, with one-byte symbol numbers
    POFF,      // replace the subscripts by that element of X; a string's character position is the first subscript
    POES,      // the same for a part of a string, whose size follows the subscripts
    POP,

    // Replace S and T by S op T.
    ADD,
    SUB,
    MUL,
    DIV,
    MOD,
    CAT,

    // T = op T
    NEG,
    INCR,
    DECR,

    // T = T op X
    TTX_ADD,
    TTX_SUB,
    TTX_MUL,
    TTX_DIV,
    TTX_MOD,
    TTX_CAT,

    // Push X op Y.
    TXY_ADD,
    TXY_SUB,
    TXY_MUL,
    TXY_DIV,
    TXY_MOD,
    TXY_CAT,

    // Push op X.
    TX_NEG,
    TX_INCR,
    TX_DECR,

    // X = X op Y
    XXY_ADD,
    XXY_SUB,
    XXY_MUL,
    XXY_DIV,
    XXY_MOD,
    XXY_CAT,

    // X = op X
    X_NEG,
    X_INCR,
    X_DECR,

    // Branches. TB pops T and compares it with zero; CB pops S and T and compares them. EQ21 pops both and branches
    // when they are equal, and otherwise pops only T.
    TBGT,
    TBLE,
    TBEQ,
    TBNE,
    EQ21,
    CBGT,
    CBGE,
    CBLT,
    CBLE,
    CBEQ,
    CBNE,
    BRA,

    // The same branches, at most 255 bytes forward.
    F_TBGT,
    F_TBLE,
    F_TBEQ,
    F_TBNE,
    F_EQ21,
    F_CBGT,
    F_CBGE,
    F_CBLT,
    F_CBLE,
    F_CBEQ,
    F_CBNE,
    F_BRA,

    // The same branches, at most 255 bytes backward.
    B_TBGT,
    B_TBLE,
    B_TBEQ,
    B_TBNE,
    B_EQ21,
    B_CBGT,
    B_CBGE,
    B_CBLT,
    B_CBLE,
    B_CBEQ,
    B_CBNE,
    B_BRA,

    BASE,     // S takes the storage of T, pop both
    LINE,     // a source line starts here
    TO_LONG,  // T = T as a long

    // Calls of 4GL functions: Forward or Backward in this code, Indirect through a variable, or Symbolic through the
    // function table. The forms with 0 pass no arguments; those with P discard the result.
    F_JSR,
    F_JSR_0,
    F_JSR_P,
    F_JSR_0P,
    B_JSR,
    B_JSR_0,
    B_JSR_P,
    B_JSR_0P,
    I_JSR,
    I_JSR_0,
    I_JSR_P,
    I_JSR_0P,
    S_JSR,
    S_JSR_0,
    S_JSR_P,
    S_JSR_0P,

    // Calls of built-ins; the forms with B have a one-byte number.
    JSR,
    JSR_0,
    JSR_P,
    JSR_0P,
    JSR_B,
    JSR_0_B,
    JSR_P_B,
    JSR_0P_B,

    SUB_LINK,  // a function's trailer, which lists its symbols, or within a body the short entry
    RET,       // return, with T if the function left one
    CAT_N,     // join several strings at once
    SWITCH_T,  // jump through a table
    SUB_TEXT,  // a function's entry

    // These two have a row in the table but never appear in an object.
    LAST,
    PUSH_PR,
};

/// Stands for "none" in an opcode's relations.
inline constexpr Opcode kNoOpcode = Opcode::NOP;

/// What follows an opcode. A distance counts from the first byte of the field that holds it.
enum class OperandFormat : uint8_t {
    kNone = 0,
    kIndex = 1,              // 16-bit symbol number; a function number for S_JSR_0 and S_JSR_0P
    kSymbol8 = 2,            // 8-bit symbol number
    kBranch = 3,             // signed 16-bit distance
    kBranchForward = 4,      // 8-bit distance
    kBranchBackward = 5,     // 8-bit distance
    kCallForward = 6,        // 16-bit distance
    kCallBackward = 7,       // 16-bit distance
    kCountCallForward = 8,   // argument count, 16-bit distance
    kCountCallBackward = 9,  // argument count, 16-bit distance
    kBuiltin8 = 11,          // 8-bit built-in number
    kBuiltin = 12,           // 16-bit built-in number
    kBuiltin8Count = 13,     // 8-bit built-in number, argument count
    kBuiltinCount = 14,      // 16-bit built-in number, argument count
    kSymbolPair = 15,        // 16-bit X, 16-bit Y
    kSymbolPair8 = 16,       // 8-bit X, 8-bit Y
    kCountIndex = 18,        // argument count, 16-bit function number (S_JSR) or symbol number (I_JSR)
    kSubText = 19,           // 32-bit distance from the opcode to the function's SUB_LINK, 16-bit function number
    kSubLink = 20,           // see SubLink
    kConstant8 = 21,
    kConstant16 = 22,
    kConstant32 = 23,
    kDouble8 = 24,
    kDouble16 = 25,
    kString8 = 26,
    kString16 = 27,
    kString24 = 28,
    kLine = 29,    // 16-bit line, 24-bit string offset of the file name
    kCatN = 30,    // see Concatenation
    kSwitch = 31,  // see SwitchTable
};

struct OpcodeInfo {
    std::string_view name;  // a literal, so also NUL-terminated
    uint8_t length;         // opcode included; 0 when it depends on the operands
    OperandFormat format;
    /// The inverse of a long conditional branch, or the in-place form of an arithmetic instruction.
    Opcode alternate;
    /// The short form of a long instruction, the opposite direction of a short branch or a direct call, or the
    /// direct forward form of an S_JSR.
    Opcode related;
};

const OpcodeInfo& opcode_info(Opcode opcode);

/// The mnemonic of an executable opcode, and " *** error *** " for any other byte.
std::string_view opcode_name(uint8_t byte);

constexpr bool is_executable(uint8_t byte) {
    return byte < static_cast<uint8_t>(Opcode::LAST);
}

constexpr bool is_between(Opcode opcode, Opcode first, Opcode last) {
    return first <= opcode && opcode <= last;
}

constexpr bool is_branch(Opcode opcode) {
    return is_between(opcode, Opcode::TBGT, Opcode::B_BRA);
}

/// The form of a branch that has a 16-bit distance.
constexpr Opcode long_branch(Opcode branch) {
    constexpr int kFirst = static_cast<int>(Opcode::TBGT);
    constexpr int kConditions = static_cast<int>(Opcode::F_TBGT) - kFirst;
    return static_cast<Opcode>(kFirst + (static_cast<int>(branch) - kFirst) % kConditions);
}

constexpr bool is_call(Opcode opcode) {
    return is_between(opcode, Opcode::F_JSR, Opcode::JSR_0P_B);
}

/// Whether a call is one of the P forms. Calls come in groups of four, of which these are the last two.
constexpr bool discards_result(Opcode call) {
    return (static_cast<int>(call) - static_cast<int>(Opcode::F_JSR)) % 4 >= 2;
}

}  // namespace tarv::object
