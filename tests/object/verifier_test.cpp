/*
 * Runs the verifier over sample objects, sound ones and ones with a single fault, and checks the
 * decoding of a switch table. Faults in code are put in as the body of main, faults in tables by
 * changing a finished sample object. Each refusal is matched by a part of its message, so an
 * object refused for another reason fails the test as well.
 */
#include "object/verifier.h"

#include <gmock/gmock.h>

#include <functional>

#include "object/sample/sample_object.h"

namespace tarv::object {
namespace {

using enum Opcode;
using test::CodeByte;
using test::sample_object;
using testing::HasSubstr;

// An accepted object gives an empty string, which contains none of the expected messages, so a
// fault that goes unnoticed fails the test.
std::string fault_of(const ObjectFile& object) {
    return verify(object).value_or("");
}

// The number beside each body is the greatest depth reached, not the depth at its end: the second
// case pushes five values before POES and MOVE take them. In the case with F_EQ21 the jump passes
// over the POP and meets the other path at RET, so the verifier must count one value less on the
// jump than on falling through.
TEST(Verifier, AcceptsSoundCodeAndKnowsItsDepth) {
    // clang-format off
    const std::pair<std::vector<CodeByte>, uint32_t> cases[] = {
        {{B_BRA, 1}, 0},
        {{PUSH_B, 1, PUSHBYTE, 1, PUSHBYTE, 2, PUSHBYTE, 3, PUSHBYTE, 4, POES, 0, 2, MOVE, RET}, 5},
        {{PUSHBYTE, 1, PUSHBYTE, 2, POFF, 0, 3, JSR_P_B, 1, 1, RET}, 2},
        {{S_JSR_0, 0, 2, PUSHBYTE, 110, F_EQ21, 2, POP, RET}, 2},
        {{PUSHS_B, 0, PUSHS_B, 6, CAT_N, 2, 1, 13, 2, 1, 13, 0, RET}, 2},
        {{PUSH_B, 0, F_BRA, 2, RET, SWITCH_T, 1, 7, 1, 7, 0, 7, 0, 7, 0, 0, 7, 2, RET}, 1},
        // An entry SUB_LINK: its parameter 1 by reference, and one entry stepped over.
        {{SUB_LINK, 1, 1, 0x80, 1, 0, 9, PUSH_B, 1, POP, RET}, 1},
    };
    // clang-format on
    for (const auto& [body, depth] : cases) {
        // A new map for each case, so that no depth is left over from the body before.
        CodeMap map;
        EXPECT_EQ(verify(sample_object(body), map), std::nullopt);
        EXPECT_EQ(map.functions[0].max_depth, depth);
    }
}

// The body of main begins at 5 + 7 = 12, behind the start code and its SUB_TEXT, and B_ distances
// count back from the byte after the opcode. B_BRA 8 thus reaches 13 - 8 = 5, the header, and
// leaves the body. PUSHBYTE 1, B_BRA 3 returns to 15 - 3 = 12 with one value on the stack where
// there was none. The LINE behind a RET shows that code which is never reached is checked too.
TEST(Verifier, RefusesUnsoundCode) {
    // clang-format off
    const std::pair<std::vector<CodeByte>, const char*> cases[] = {
        {{PUSH_PR, 0, 0, RET}, "illegal instruction"},
        {{PUSHLONG, 0}, "does not end with its SUB_LINK"},
        {{XY_MOV_B, 0, 5, RET}, "unknown symbol"},
        {{PUSH_B, 4, RET}, "not listed"},
        {{PUSHS_B, 1, RET}, "unknown string"},
        {{RET, LINE, 0, 1, 0, 0, 10}, "unknown string"},
        {{PUSHFP_B, 1, RET}, "unknown double"},
        {{JSR_0P_B, 2, RET}, "unknown built-in"},
        {{S_JSR_0P, 0, 3, RET}, "unknown function"},
        {{F_JSR_0P, 0, 2, RET}, "no function"},
        {{PUSHBYTE, 1, POFF, 0, 0, RET}, "no such subscripts"},
        {{NOP}, "control leaves"},
        {{B_BRA, 8}, "control leaves"},
        {{F_BRA, 2, PUSHBYTE, RET, RET}, "control leaves"},
        {{PUSHBYTE, 1, ADD, RET}, "underflow"},
        {{PUSHBYTE, 1, POFF, 0, 2, RET}, "underflow"},
        {{PUSHBYTE, 1, B_BRA, 3}, "different stack depths"},
        {{CAT_N, 0, 1, 13, 0, RET}, "stack operands"},
        {{CAT_N, 0, 4, 0, 4, 0, 0, RET}, "into a constant"},
        {{SWITCH_T, 2, 0, 7, 1, 7, 0, 7, 0, 7, 0, 0, 7, 200, RET}, "control leaves"},
        {{SWITCH_T, 2, 1, 7, 2, 7, 0, 7, 0, 7, 0, 4, 7, 6, 0, 0, 0, RET}, "out of order"},
        {{SWITCH_T, 2, 0, 10, 255, 255, 255, 255, 7, 0, 7, 0, 7, 0, 0, 7, RET}, "illegal instruction"},
        {{SUB_LINK, 1, 0, 0, 4, RET}, "not listed"},
        {{PUSHBYTE, 1, SUB_LINK, 0, 0, RET}, "different stack depths"},
        {{SUB_LINK, 0, 0, 0, 10, 0, 0, 0, 0, 0, RET}, "trailing SUB_LINK within a function"},
        {{SUB_LINK, 200, 0, RET}, "illegal instruction"},
    };
    // clang-format on
    for (const auto& [body, fault] : cases) EXPECT_THAT(fault_of(sample_object(body)), HasSubstr(fault));
}

TEST(Verifier, RefusesTablesThatDoNotMatchTheCode) {
    const std::pair<std::function<void(ObjectFile&)>, const char*> cases[] = {
        {[](ObjectFile& o) { ++o.functions[1].offset; }, "not the one of its table entry"},
        {[](ObjectFile& o) { o.functions[2].external = false; }, "has no code"},
        {[](ObjectFile& o) { o.prototypes[0].function = 2; }, "not in the object"},
        {[](ObjectFile& o) { o.symbols[2].sizes = {10}; }, "malformed"},
        {[](ObjectFile& o) { o.symbols[0].flags |= flag::kDouble; }, "malformed"},
        {[](ObjectFile& o) { o.symbols.pop_back(); }, "unknown symbol"},
        {[](ObjectFile& o) { o.builtins[0] = "len"; }, "control leaves"},
        {[](ObjectFile& o) { o.code.push_back(0); }, "outside any function"},
        {[](ObjectFile& o) { o.code[3] = static_cast<uint8_t>(RET); }, "return from the start code"},
        // An extended entry has no code: no function may begin at it, no export name it, no call go through it.
        {[](ObjectFile& o) { o.functions[0].extension = ""; }, "not the one of its table entry"},
        {[](ObjectFile& o) { o.prototypes[0].function = 3; }, "not in the object"},
        {[](ObjectFile& o) {
             // Replaces the whole object, as the call has to be in the body of main. The loop then
             // appends the entry that number 3 refers to; without it the function would be
             // unknown.
             o = sample_object({S_JSR_0P, 0, 3, RET});
         },
         "call of an extended function entry"},
    };
    for (const auto& [damage, fault] : cases) {
        ObjectFile object = sample_object();
        damage(object);
        // Appended after the damage, so that it gets index 3 even where the case has replaced the
        // object.
        object.functions.push_back({.name = "ext", .extension = "data"});
        EXPECT_THAT(fault_of(object), HasSubstr(fault));
    }
}

// A key is the value less the base, divided by the step, in unsigned 32-bit numbers. For 10 it is
// 0, and the target is 401 - 300 = 101, counted back from the byte after the opcode. -2 is
// 0xFFFFFFFE and finds the last key, giving 401 - 2 = 399.
TEST(SwitchTable, KeysAreSearchedAsUnsignedNumbers) {
    // Filler in front of the table, so that a distance of 300 back still lands within the code.
    std::vector<uint8_t> code(400);
    append_switch_table(code, {.selector = {ValueKind::kStack},
                               .default_distance = 9,
                               .base = 10,
                               .step = 2,
                               .key_kind = ValueKind::kInteger32,
                               .entries = {{0, 300}, {3, 0}, {(0xFFFFFFFE - 10) / 2, 2}}});
    const SwitchTable table = decode_switch_table(code, 400).value();
    EXPECT_EQ(table.length, code.size() - 400);
    EXPECT_EQ(table.target_for(10), 101);
    EXPECT_EQ(table.target_for(-2), 399);
    // All four take the default, 401 - 9 = 392: 11 is no whole step from the base, 16 finds key 3
    // but its distance is 0, and 8 and 12 match no key.
    for (const int missing : {11, 16, 8, 12}) EXPECT_EQ(table.target_for(missing), 392);
}

}  // namespace
}  // namespace tarv::object
