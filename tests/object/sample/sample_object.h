#pragma once

#include <initializer_list>

#include "object/instruction.h"
#include "object/object_file.h"

namespace tarv::test {

/// An opcode or an operand byte, so that code can be written down as a list.
struct CodeByte {
    CodeByte(object::Opcode opcode) : value(static_cast<uint8_t>(opcode)) {}
    CodeByte(int byte) : value(static_cast<uint8_t>(byte)) {}

    uint8_t value;
};

std::vector<uint8_t> code_of(const std::vector<CodeByte>& bytes);

/// A library object with an entry in every table, whose function main has the given body and lists symbols 0 to 3.
///
///     symbols    0 extern long total, 1 string name(20) of a domain, 2 string grid(10,3,300), 3 a string array field,
///                4 the argument of `twice`
///     functions  0 main, 1 twice (exported), 2 other (external)
///     built-ins  0 exit, 1 len
///     strings    "abc" at 0, "b" at 6
object::ObjectFile sample_object(const std::vector<CodeByte>& main_body = {object::Opcode::RET});

}  // namespace tarv::test
