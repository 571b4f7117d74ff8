#include <gmock/gmock.h>

#include "compiler/compile_fixture.h"
#include "compiler/listing/symbol_dump.h"

namespace tarv::compiler {
namespace {

TEST(SymbolTable, FlagNamesFollowTheirOwnOrder) {
    EXPECT_EQ(sym_flag_names(0x10005, {}), "LONG|BOOLEAN|STRING");
    EXPECT_EQ(sym_flag_names(0, {}), "");
    EXPECT_EQ(sym_flag_names(flag::kFunction | flag::kGlobal, {.used = true, .declared = true}),
              "FUNCTION|USED|DECLARED|GLOBAL");
}

/// Globals v0 ... and functions that give each a value, a thousand to a function.
std::string many_variables(int count) {
    std::string declarations = "long v0";
    std::string functions;
    for (int number = 1; number < count; ++number) declarations += formatted(", v%d", number);
    for (int first = 0; first < count; first += 1000) {
        functions += formatted("function f%d() {", first);
        for (int number = first; number < std::min(first + 1000, count); ++number) {
            functions += formatted(" v%d = 1", number);
        }
        functions += "}\n";
    }
    std::string calls;
    for (int first = 0; first < count; first += 1000) calls += formatted(" f%d()", first);
    return declarations + "\n" + functions + "function main() {" + calls + " }";
}

// The parameter of the header's "message" has number 0, so v32766 has the last number.
TEST(SymbolTable, NumbersEndAt32767) {
    const DictionaryEnvironment environment;
    EXPECT_EQ(Compiled(many_variables(32767)).messages, "");
    EXPECT_THAT(Compiled(many_variables(32768)).messages,
                testing::HasSubstr("Fatal Error: v32767: Too many symbols (maximum = 32767)"));
}

TEST(SymbolTable, TheWhereUsedListHoldsTheLevelsAskedFor) {
    const DictionaryEnvironment environment;
    const std::string source = R"(
        #include "iother"
        table ttccom001
        domain tcname name
        function main() { show("hello", "2") show(name) })";
    EXPECT_EQ(Compiled(source, {.where_used_levels = level_bit(2)}).where_used, "x|2|tccom001\n");
    // The compiler's own headers are no use of the program's.
    EXPECT_EQ(Compiled("# 1 \"zuv_stdlib\"\ntable ttccom001\n# 3 \"x\"\nfunction main() {}",
                       {.where_used_levels = level_bit(2)})
                  .where_used,
              "");
}

}  // namespace
}  // namespace tarv::compiler
