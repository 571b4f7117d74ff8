#include "object/opcodes.h"

#include <gmock/gmock.h>

#include <vector>

#include "object/instruction.h"

namespace tarv::object {
namespace {

using enum Opcode;

uint32_t length_of(std::vector<uint8_t> code) {
    return instruction_length(code, 0);
}

TEST(Opcodes, LengthsAndNames) {
    EXPECT_EQ(length_of({uint8_t(PUSHS_3B), 0, 0, 1}), 4u);
    EXPECT_EQ(length_of({uint8_t(LINE), 0, 7, 0, 0, 1}), 6u);
    EXPECT_EQ(length_of({uint8_t(SUB_TEXT), 0, 0, 0, 9, 0, 1}), 7u);
    // Cut short, or not an instruction the loop runs.
    EXPECT_EQ(length_of({uint8_t(LINE), 0, 7}), 0u);
    EXPECT_EQ(length_of({uint8_t(LAST)}), 0u);
    EXPECT_EQ(length_of({uint8_t(PUSH_PR), 0, 1}), 0u);

    EXPECT_EQ(opcode_name(uint8_t(SUB_TEXT)), "SUB_TEXT");
    EXPECT_EQ(opcode_name(uint8_t(LAST)), " *** error *** ");
    EXPECT_EQ(opcode_name(255), " *** error *** ");
    EXPECT_EQ(opcode_info(TBGT).length, 3);
    EXPECT_EQ(opcode_info(B_BRA).length, 2);
}

TEST(Opcodes, ASwitchTableIsAsLongAsItsHeaderAndEntries) {
    SwitchTable table;
    table.selector = {ValueKind::kInteger8, 3};
    table.key_kind = ValueKind::kInteger16;
    table.entries = {{1, 10}, {2, 300}, {9, 0}};
    std::vector<uint8_t> code;
    append_switch_table(code, table);
    // The opcode, five operands of a kind byte and a number each, two kind bytes, then keys of 2 and distances of 2.
    EXPECT_EQ(instruction_length(code, 0), code.size());
    EXPECT_EQ(code.size(), 1 + 2 + 2 + 2 + 2 + 2 + 2 + 3 * (2 + 2));
    code.pop_back();
    EXPECT_EQ(instruction_length(code, 0), 0u);
}

}  // namespace
}  // namespace tarv::object
