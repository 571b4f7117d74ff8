/*
 * Checks the opcode table and the instructions whose length depends on their operands. The table
 * tests read rows through opcode_info and follow the links from one opcode to another. The length
 * tests write bytes with append_sub_link and append_switch_table, compare them one by one and have
 * instruction_length read them back, so writer and reader must agree.
 */
#include "object/instruction.h"

#include <gmock/gmock.h>

#include "object/opcodes.h"

namespace tarv::object {
namespace {

using enum Opcode;
using testing::ElementsAre;

TEST(InstructionSet, TheTableEndsWithTwoRowsThatDoNotRun) {
    EXPECT_EQ(opcode_info(SUB_TEXT).name, std::string_view("SUB_TEXT"));
    // A length in the table does not show that an opcode may run: PUSH_PR has one and is still
    // refused by is_executable.
    EXPECT_EQ(opcode_info(PUSH_PR).length, 3);
    EXPECT_TRUE(is_executable(static_cast<uint8_t>(SUB_TEXT)));
    for (const Opcode opcode : {LAST, PUSH_PR}) {
        EXPECT_FALSE(is_executable(static_cast<uint8_t>(opcode)));
        EXPECT_EQ(opcode_name(static_cast<uint8_t>(opcode)), " *** error *** ");
    }
}

TEST(InstructionSet, BranchesInvertAndChangeTheirWidthInPairs) {
    for (const Opcode branch : {TBGT, TBLE, TBEQ, TBNE, CBGT, CBGE, CBLT, CBLE, CBEQ, CBNE}) {
        const Opcode inverse = opcode_info(branch).alternate;
        EXPECT_NE(inverse, kNoOpcode) << opcode_info(branch).name;
        // Following alternate twice has to lead back to the first branch, so a row changed without
        // its partner fails here.
        EXPECT_EQ(opcode_info(inverse).alternate, branch) << opcode_info(branch).name;
    }
    for (const Opcode branch : {EQ21, BRA}) EXPECT_EQ(opcode_info(branch).alternate, kNoOpcode);
    // The runs that begin at TBGT, F_TBGT and B_TBGT must keep the same order, since a row is
    // found by adding the offset to the first opcode of its run. The F_ and B_ forms lead to each
    // other, and neither leads back to the plain form.
    for (int offset = 0; offset < 12; ++offset) {
        const auto forward = static_cast<Opcode>(static_cast<int>(F_TBGT) + offset);
        const auto backward = static_cast<Opcode>(static_cast<int>(B_TBGT) + offset);
        EXPECT_EQ(opcode_info(static_cast<Opcode>(static_cast<int>(TBGT) + offset)).related, forward);
        EXPECT_EQ(opcode_info(forward).related, backward);
        EXPECT_EQ(opcode_info(backward).related, forward);
    }
    EXPECT_EQ(opcode_info(S_JSR_0P).related, F_JSR_0P);
    EXPECT_EQ(opcode_info(F_JSR_0P).related, B_JSR_0P);
    EXPECT_EQ(opcode_info(JSR_0P).related, JSR_0P_B);
    EXPECT_EQ(opcode_info(TXY_CAT).alternate, XXY_CAT);
    EXPECT_EQ(opcode_info(DECR).alternate, X_DECR);
}

TEST(InstructionSet, VariableLengthsComeFromTheOperands) {
    std::vector<uint8_t> code;
    append_sub_link(code, {});
    EXPECT_THAT(code, ElementsAre(117, 0, 0, 0, 10, 0, 0, 0, 0, 0));
    EXPECT_EQ(instruction_length(code, 0), 10u);

    // A symbol of one byte, three entries, no default, a jump table with one-byte distances.
    code.clear();
    append_switch_table(code, {.selector = {ValueKind::kSymbol8, 4}, .entries = {{0, 3}, {1, 0}, {2, 9}}});
    // After the opcode come five operands of two bytes, then two kind bytes and three distances: 1
    // + 10 + 2 + 3 = 16. The keys 0, 1 and 2 are not written, as an entry's position gives its
    // key.
    EXPECT_THAT(code, ElementsAre(120, 2, 4, 7, 3, 7, 0, 7, 0, 7, 0, 0, 7, 3, 0, 9));
    EXPECT_EQ(instruction_length(code, 0), 16u);
    const std::optional<SwitchTable> table = decode_switch_table(code, 0);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->entries[1].distance, 0u);

    // A SUB_LINK that does not read as a trailer is an entry: two counts, then their 16-bit entries.
    EXPECT_EQ(instruction_length(std::vector<uint8_t>{117, 0, 0, 0, 12, 0, 0, 0, 0, 0}, 0), 3u);
    // The opcode, two counts and 1 + 2 entries of two bytes make 3 + 6 = 9.
    EXPECT_EQ(instruction_length(std::vector<uint8_t>{117, 1, 2, 0x80, 1, 0, 0, 0, 0}, 0), 9u);

    // What the compiler never emits and what is cut short has no length.
    for (const std::vector<uint8_t>& cut :
         {std::vector<uint8_t>{119}, {122}, {1, 0}, {117, 1}, {117, 1, 2, 0x80, 1, 0, 0, 0}}) {
        // Zero means failure, so a caller that steps through code by this length must stop on it.
        EXPECT_EQ(instruction_length(cut, 0), 0u) << int(cut[0]);
    }
}

}  // namespace
}  // namespace tarv::object
