#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "object/instruction.h"
#include "object/object_file.h"

// The verifier proves once what the interpreter then need not check. Of an object that passes:
//
//  - the code is the start code, then for each function that is not external one SUB_TEXT, a body and one SUB_LINK;
//  - every symbol, function, built-in and double number is in its table, and every string offset starts a constant;
//  - a symbol has at most one of the types long, double and string, has the sizes that its kind needs, and is used only
//  by
//    functions that list it, unless it is_bound_on_load; POFF names a string or an array, and POES a string;
//  - a direct call leads to a SUB_TEXT or to a SUB_LINK of a body; a branch or a switch leads to an instruction of the
//  same body;
//  - a SUB_LINK within a body is an entry that does not read as a trailer, and stands where the stack is empty;
//  - control never reaches a function's trailing SUB_LINK, nor a SUB_TEXT but by a call; the start code has no RET,
//  and runs out only
//    behind a call of the built-in "exit";
//  - the stack has one depth at each instruction, whichever way it is reached, and nothing is taken from under the
//    function's entry;
//  - switch keys are in order, and prototypes are sorted and name functions of this object.
//
// Left to the machine: the types of operands, the number of arguments that a function gets, whether a function leaves
// a result, the real dimensions of a symbol that is bound to another, the targets of I_JSR, and the size of a
// variable. The checksum is a property of the file: see checksum_of.

namespace tarv::object {

/// The start code, or the code of one function.
struct Routine {
    uint32_t start = 0;      // a function's SUB_TEXT
    uint32_t end = 0;        // a function's SUB_LINK
    uint32_t max_depth = 0;  // the most stack entries that it holds above its arguments
    SubLink link;
    std::vector<uint32_t> entry_links;  // the SUB_LINK instructions of its body
};

/// What the verifier found out on its way.
struct CodeMap {
    static constexpr int32_t kNotReached = -1;

    Routine start_code;
    std::vector<Routine> functions;  // by function number; empty for an external function
    /// For each byte of the code: the stack depth before the instruction that starts there, or kNotReached.
    std::vector<int32_t> depth;
};

/// What is wrong with the parts of a whole object file that its checksum leaves out: the extended header, where the
/// sections lie, and the descriptions, behind which the file ends. Nothing when they are as a writer makes them.
[[nodiscard]] std::optional<std::string> verify_layout(std::string_view image, const Header& header);

/// Returns what is wrong with the object, or nothing when it is sound; then `map` is filled.
[[nodiscard]] std::optional<std::string> verify(const ObjectFile& object, CodeMap& map);
[[nodiscard]] std::optional<std::string> verify(const ObjectFile& object);

}  // namespace tarv::object
