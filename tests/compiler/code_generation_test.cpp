/*
 * Checks what the compiler emits, in the listing, in the object read back and in the image itself.
 * expect_code puts statements into a main with shared names and compares the output of code_of,
 * one normalised line of instructions, with the expected text. code_of first goes through
 * object_of, so the same statements must also give a readable object. Other tests search the
 * listing or inspect the tables of the object file, such as strings, symbols and domains.
 */
#include <gmock/gmock.h>

#include "compiler/compile_fixture.h"
#include "env/system/tools_version.h"
#include "object/codec.h"

namespace tarv::compiler {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using Output = CompileOptions::Output;

constexpr const char* kNames = R"(long x, y, z, a(5) string s(9), t(9) boolean b domain tcdays d, e
    function long f() { return(1) }
)";

std::string in_main(const std::string& statements) {
    // The parentheses matter: kNames is a pointer, so the literal has to be joined to the
    // std::string statements first.
    return kNames + ("function main() {\n" + statements + "\n}\n");
}

object::ObjectFile object_of(const std::string& source, CompileOptions options = {}) {
    options.output = Output::kObject;
    const Compiled compiled(source, options);
    object::ObjectFile file;
    // read_object_file gives a false value on success. EXPECT is used because an ASSERT cannot
    // leave a function that returns a result; after a failure the caller gets whatever was filled
    // in.
    EXPECT_FALSE(object::read_object_file(compiled.output, file)) << compiled.messages;
    return file;
}

/// The instructions of main up to its last RET, between commas. A branch shows its distance from main's start.
std::string code_of(const std::string& statements) {
    object_of(in_main(statements));
    const std::string listing = Compiled(in_main(statements), {.output = Output::kListing}).output;
    std::vector<std::string> instructions;
    int start = -1;
    for (const std::string_view line : split_lines(std::string_view(listing).substr(listing.find("function main:")))) {
        std::vector<std::string_view> words = split(line, ' ');
        std::erase(words, "");
        const size_t tab = words.empty() ? std::string::npos : words.front().find('\t');
        // An instruction line has its offset, a tab and the name in the first word. A tab at the
        // front marks a detail row, as in a case table, and no tab a heading; both are skipped.
        if (tab == 0 || tab == std::string::npos) continue;
        const int offset = *parse_integer<int>(words.front().substr(0, tab));
        words.front().remove_prefix(tab + 1);
        if (words.front() == "SUB_LINK") break;
        if (words.front() == "SUB_TEXT") continue;
        if (start < 0) start = offset;
        // Short branches, F_ ahead and B_ back, carry a target offset, which is made relative to
        // the first instruction. Calls such as B_JSR_0 share the prefix but name a function, which
        // is no number to parse.
        const bool is_branch = words.front().find("JSR") == std::string::npos &&
                               (words.front().starts_with("F_") || words.front().starts_with("B_"));
        instructions.push_back(is_branch
                                   ? std::string(words[0]) + ' ' + std::to_string(*parse_integer<int>(words[1]) - start)
                                   : join(words, " "));
    }
    if (instructions.back() == "RET") instructions.pop_back();
    return join(instructions, ", ");
}

void expect_code(const std::vector<std::pair<std::string, std::string>>& cases) {
    const DictionaryEnvironment environment;
    for (const auto& [statements, code] : cases) EXPECT_EQ(code_of(statements), code) << statements;
}

TEST(CodeGeneration, OperatorsNameTheirVariablesAndFoldTheirConstants) {
    // Addition may swap its operands, so x = y + x updates x in place, while y - x and t & s keep
    // their order and go through the stack. The size of a constant picks the push: a byte for 5,
    // PUSHINT for 302, PUSHLONG for 70000. Intermediate results may be negative, as (3 - 9) / (1 -
    // 3) folds to 3, but 3 - 5 stays a subtraction. Removing tcdays.wed from a set is an and with
    // the inverse of 4.
    expect_code({
        {"x = y", "XY_MOV_B x y"},
        {"x = x + 1  y = 1 * y - 1  z = -z", "X_INCR x, X_DECR y, X_NEG z"},
        {"x = y + x  s = s & t", "XXY_ADD x y, XXY_CAT s t"},
        {"x = y - x  s = t & s", "PUSH_B x, TXY_SUB y x, MOVE, PUSH_B s, TXY_CAT t s, MOVE"},
        {"x = y * f()", "PUSH_B x, B_JSR_0 f, TTX_MUL y, MOVE"},
        {"x = y - f() / z", "PUSH_B x, PUSH_B y, B_JSR_0 f, TTX_DIV z, SUB, MOVE"},
        {"x = 1 + a(y)", "PUSH_B x, PUSH_B y, POFF a, INCR, MOVE"},
        {"x = 1 - y \\ 1", "PUSH_B x, PUSHBYTE 1, PUSH_B y, PUSHBYTE 1, MOD, SUB, MOVE"},
        {"x = 2 + 3 * 100  y = 70000 * 1", "PUSH_B x, PUSHINT 302, MOVE, PUSH_B y, PUSHLONG 70000, MOVE"},
        {"x = 3 - 5", "PUSH_B x, PUSHBYTE 3, PUSHBYTE 5, SUB, MOVE"},
        {"x = (3 - 9) / (1 - 3)", "PUSH_B x, PUSHBYTE 3, MOVE"},
        {"s(1.5;2) = t", "PUSHFP_B 1.5, TO_LONG, PUSHBYTE 2, POES s, PUSH_B t, MOVE"},
        {"d = e - tcdays.wed", "PUSH_B d, PUSH_B e, PUSHBYTE 4, JSR_B bit.inv 1, JSR_B bit.and 2, MOVE"},
    });
}

// Equal texts are one constant; each takes its length, a NUL and two bytes of length.
TEST(CodeGeneration, StringConstantsArePooledByText) {
    const DictionaryEnvironment environment;
    const object::ObjectFile file = object_of(in_main("s = \"abcde\" & \"xy\" & \"abcde\""));
    // "abcde" takes 5 + 1 + 2 = 8 bytes, so "xy" starts at 8; the second "abcde" adds no entry.
    EXPECT_THAT(file.strings.offsets(), ElementsAre(0, 8));
    EXPECT_EQ(file.strings.at(8), "xy");
    // A string that only a dropped function used gives its place to the next.
    const object::ObjectFile moved =
        object_of("string s(5) function dead() { s = \"ab\" } function main() { s = \"abc\" }");
    EXPECT_THAT(moved.strings.offsets(), ElementsAre(0));
    EXPECT_EQ(moved.strings.at(0), "abc");
}

// Booleans are longs to the machine and enumerates too; string variables of a domain are chained to it, the later one
// first; the identification names the source and the minute of the compilation.
TEST(CodeGeneration, TheWriterAdjustsFlagsAndChainsDomains) {
    const DictionaryEnvironment environment;
    const std::string image =
        Compiled(
            "domain tcname first, second function main() { boolean b domain tckind k b = true k = empty "
            "first = second }",
            {.output = Output::kObject, .debug = true})
            .output;
    object::ObjectFile file;
    ASSERT_FALSE(object::read_object_file(image, file));
    std::map<std::string, uint32_t> flags;
    for (const object::Symbol& symbol : file.symbols) flags[symbol.name] = symbol.flags;
    EXPECT_EQ(flags["main.b"], flag::kLong | flag::kBoolean);
    EXPECT_EQ(flags["main.k"], flag::kLong);

    EXPECT_THAT(file.domains, ElementsAre("tcname"));
    const object::SectionExtent& domains = file.header.section(object::Section::kDomains);
    std::string_view section = std::string_view(image).substr(domains.start, domains.size);
    // The section opens with the domain's name and its NUL; what remains is a count in two bytes
    // and then one four-byte entry for each variable.
    section.remove_prefix(std::string_view("tcname").size() + 1);
    const auto number = [&](size_t at, size_t width) {
        uint32_t value = 0;
        // Numbers are stored with the high byte first. The cast to uint8_t keeps a byte of 128 or
        // more from being widened as a negative value.
        for (size_t i = 0; i < width; ++i) value = value << 8 | static_cast<uint8_t>(section[at + i]);
        return value;
    };
    ASSERT_EQ(number(0, 2), 2u);
    EXPECT_GT(number(2, 4), number(6, 4));
    EXPECT_THAT(file.idents.front(), testing::MatchesRegex("@\\(#\\)x, [0-9][0-9]/[01][0-9]/[0-3][0-9] "
                                                           "\\[[0-2][0-9]:[0-5][0-9]\\], From tarv"));
}

TEST(CodeGeneration, ConditionsAreJumps) {
    // In the first case a true x > 0 jumps to the body at 10, while the last test of the OR is
    // reversed and jumps past it. The offsets follow from the sizes: five instructions of two
    // bytes make 10, and XY_MOV_B takes three, so the IF ends at 13. Even 1 = 1 is not folded but
    // tested.
    expect_code({
        {"if x > 0 or y >= 0 then z = x endif", "PUSH_B x, F_TBGT 10, PUSH_B y, PUSHBYTE 0, F_CBLT 13, XY_MOV_B z x"},
        {"if not (x = y and b) then z = x endif", "PUSH_B x, PUSH_B y, F_CBNE 10, PUSH_B b, F_TBNE 13, XY_MOV_B z x"},
        {"b = 1 = 1", "PUSH_B b, PUSHBYTE 1, PUSHBYTE 1, F_CBNE 12, PUSHBYTE 1, F_BRA 14, PUSHBYTE 0, MOVE"},
        {"while s & t = s x = y endwhile", "RESETBUF, TXY_CAT s t, PUSH_B s, F_CBNE 15, XY_MOV_B x y, B_BRA 0"},
        {"goto next\nx = y\nnext: z = y", "RESETBUF, XY_MOV_B z y"},
    });
}

// A branch to a BRA goes where that goes, a BRA to a RET is a RET, and what follows a RET up to the next target goes.
TEST(CodeGeneration, TheOptimizerThreadsBranchesAndDropsWhatIsNotReached) {
    // In the loop the BREAK would branch to the RET at 14 and so becomes a RET itself, at offset
    // 8. The test at the top still names 14, where the final RET stands that code_of removes.
    expect_code({
        {"while b if b then break endif x = y endwhile",
         "PUSH_B b, F_TBEQ 14, PUSH_B b, F_TBEQ 9, RET, XY_MOV_B x y, B_BRA 0"},
        {"if b then x = y else goto out endif z = y\nout:",
         "PUSH_B b, F_TBEQ 9, XY_MOV_B x y, F_BRA 11, RESETBUF, RET, XY_MOV_B z y"},
        // The dropped IF's branch no longer keeps the end of the IF alive.
        {"goto over\nx = y\nif b then z = y endif\nover: z = x", "RESETBUF, XY_MOV_B z x"},
    });
}

TEST(CodeGeneration, ALoopTestsAtItsEnd) {
    // The entry jumps over the step to the test. With a step of 1 the copy takes 3 bytes, F_BRA 2
    // and X_INCR 3, so the step begins at 5 and the test at 8. A negative step is tested by the
    // sign of (x - limit) * step: with limit 0 and step -2, x = 4 gives -8 and goes on, x = -2
    // gives 4 and ends.
    expect_code({
        {"for x = y to z endfor", "XY_MOV_B x y, F_BRA 8, X_INCR x, PUSH_B x, PUSH_B z, B_CBLE 5"},
        {"for x = y to 0 step -1 endfor",
         "XY_MOV_B x y, F_BRA 14, PUSH_B x, PUSHBYTE 1, NEG, TTX_ADD x, MOVE, "
         "PUSH_B x, PUSHBYTE 0, SUB, PUSHBYTE 1, NEG, MUL, B_TBLE 5"},
        // A minus before a number makes no constant; the product is taken as a double, which cannot overflow.
        {"for x = y to 0 step -2 endfor",
         "XY_MOV_B x y, F_BRA 14, PUSH_B x, PUSHBYTE 2, NEG, TTX_ADD x, MOVE, "
         "PUSH_B x, PUSHFP_B 0.0, ADD, PUSHBYTE 0, SUB, PUSHBYTE 2, NEG, MUL, B_TBLE 5"},
        {"for x = y to z step -x endfor",
         "XY_MOV_B x y, F_BRA 10, XXY_SUB x x, PUSH_B x, PUSHFP_B 0.0, ADD, TTX_SUB z, TX_NEG x, MUL, B_TBLE 5"},
    });
}

TEST(CodeGeneration, ACaseWithConstantsIsATable) {
    const DictionaryEnvironment environment;
    const auto listing = [](const std::string& clauses) {
        return Compiled(in_main("on case x " + clauses + " endcase"), {.output = Output::kListing}).output;
    };
    // The lowest value is subtracted, so 1 to 5 need five slots, numbered from 0; slot 3 belongs
    // to the value 4.
    EXPECT_THAT(listing("case 5: case 1: case 2: case 3: y = z"), HasSubstr("Dept:      5\n"));
    // The slot of 4 has no code: its target is 0, the default.
    EXPECT_THAT(listing("case 5: case 1: case 2: case 3: y = z"), HasSubstr("\t3       -> 0    \n\t4       -> "));
    // Evenly spaced values are divided too: 2, 4 and 6 become slots 0, 1 and 2.
    EXPECT_THAT(listing("case 2: case 4: case 6: y = z"), HasSubstr("Subtract:  2\n\tDivide:\t   2\n\tJump"));
    EXPECT_THAT(listing("case 1: case 1000: case 100000: y = z"), HasSubstr("\t99999   -> "));
    // One variable clause turns the whole selection into comparisons, made from the last clause to
    // the first. The bodies come before them, so the branches lead back to 4.
    EXPECT_THAT(code_of("on case x case 5: case y: case 3: endcase"),
                HasSubstr("PUSHBYTE 3, B_EQ21 4, PUSH_B y, B_EQ21 4, PUSHBYTE 5, B_EQ21 4, POP, RESETBUF"));
    // One value: a table of one slot, whose step of 1 is written as 0.
    EXPECT_THAT(listing("case 7: y = z"), HasSubstr("Dept:      1\n\tDefault:   0\n\tSubtract:  7\n\tDivide:\t   0\n"));
    // Without values the selection drops the value and goes to the DEFAULT, if there is one.
    EXPECT_THAT(code_of("on case x default: y = z endcase"),
                HasSubstr("PUSH_B x, F_BRA 8, XY_MOV_B y z, RET, POP, RESETBUF, B_BRA 4"));
    EXPECT_THAT(code_of("on case x endcase"), HasSubstr("PUSH_B x, POP, RESETBUF"));
}

TEST(CodeGeneration, SqlBecomesCallsThatCarryTheDialect) {
    const DictionaryEnvironment environment;
    EXPECT_THAT(code_of("delete from t where c = :x enddelete"),
                HasSubstr("PUSHLONG 64, JSR_B sql.parse 2, MOVE, PUSH_B sql_id__1, F_TBEQ"));
    EXPECT_THAT(code_of("select c:x from t where c = :y endselect"),
                testing::ContainsRegex("PUSH_B x, JSR_B sql.select.bind 3.*PUSH_B y, JSR_B sql.where.bind 3"));
    // The jump back is the fetch loop; a query that is limited to one row needs none.
    EXPECT_THAT(code_of("select c from t selectdo x = y endselect"), HasSubstr("B_BRA"));
    EXPECT_THAT(code_of("select c from t AS SET\nwith  1 rows\nselectdo x = y endselect"), Not(HasSubstr("B_BRA")));

    // A RETURN out of two selects must end both queries, the inner sql_id__2 before the outer
    // sql_id__1, ahead of the RET.
    const Compiled nested(
        "function g() { select c from t selectdo select c from u selectdo return endselect endselect }"
        "function main() { g() }",
        {.output = Output::kListing});
    EXPECT_THAT(nested.output,
                testing::ContainsRegex("sql_id__2\n[^\n]*sql.break[^\n]*\n[^\n]*sql_id__1\n[^\n]*sql.break"
                                       "[^\n]*\n[^\n]*RET"));
}

TEST(CodeGeneration, SqlOfDialect6IsCompiledAsForAnEngine) {
    const DictionaryEnvironment environment;
    const auto listing = [](object::Release format, const std::string& pragma) {
        const std::string source =
            "long x, y function main() {\n" + pragma + "\nselect c:x from t where c = :y selectdo endselect\n}";
        const Compiled compiled(source, {.output = Output::kListing, .format = format}, true);
        EXPECT_THAT(compiled.messages, Not(HasSubstr("Error"))) << compiled.messages;
        return compiled.output;
    };
    const std::string in_61 = listing(object::Release::k61, "#pragma language sql switch 6");
    EXPECT_THAT(in_61, testing::ContainsRegex("PUSHLONG +1024\n[^\n]*sql.parse +2"));
    EXPECT_THAT(in_61, testing::ContainsRegex("PUSH_B +x\n[^\n]*sql.select.bind +3\n(.|\n)*"
                                              "PUSH_B +y\n[^\n]*sql.where.bind +3\n"));
    // The dialect of the format is not named.
    EXPECT_THAT(listing(object::Release::k72, "#pragma language sql switch 6"),
                testing::ContainsRegex("\"\n[^\n]*sql.parse +1"));
    // Tools of that age bind a typed value for each input, which no array gives.
    const std::string tools = al_tools_obj_path();
    // The version is shared state. The ASSERT may leave the test here because nothing has been
    // changed yet; below it EXPECT is used, so that the old version is set again even after a
    // failure.
    ASSERT_FALSE(al_dt_version_flag3()) << tools;
    dt_version_from_text("du7.6_r");
    const Compiled array(
        "long a(3) function main() {\n#pragma language sql switch 6\n"
        "select c from t where c = :a endselect\n}",
        {}, true);
    EXPECT_THAT(array.messages, HasSubstr("SQL parameter 'a' should not be an array"));
    dt_version_from_text(tools);
    EXPECT_FALSE(al_dt_version_flag3());
}

TEST(CodeGeneration, WhatNothingReachesIsLeftOut) {
    const DictionaryEnvironment environment;
    // The source has no main; the compiler supplies one, together with __initialize_object and
    // message. The source's functions keep their order, while the prototypes are listed
    // alphabetically. An unused extern such as kept stays, while dropped, dead and "gone"
    // disappear.
    const object::ObjectFile file = object_of(R"(
        long dropped
        extern long kept
        domain tcname name
        function dead() { dropped = text.len("gone") }
        function extern long zulu(ref string text(), [long spare]) { return(0) }
        function extern alpha() { name = "stays" })",
                                              {.output_name = "olib", .debug = true});
    const auto names = [](const auto& records) {
        std::vector<std::string> list;
        for (const auto& record : records) list.push_back(record.name);
        return list;
    };
    EXPECT_THAT(names(file.functions), ElementsAre("main", "__initialize_object", "zulu", "alpha", "message"));
    EXPECT_THAT(names(file.symbols), ElementsAre("message.text", "kept", "zulu.text", "name"));
    EXPECT_THAT(names(file.prototypes), ElementsAre("alpha", "zulu"));
    EXPECT_THAT(file.domains, ElementsAre("tcname"));
    EXPECT_TRUE(file.header.has(object::object_flag::kDll));
    EXPECT_THAT(std::string(file.strings.bytes()), Not(HasSubstr("gone")));
    EXPECT_THAT(std::string(file.strings.bytes()), HasSubstr("Can't execute DLL 'olib' as main program."));
}

TEST(CodeGeneration, ALargeProgramNeedsTheWideForms) {
    std::string source;
    std::string calls;
    // Every function gets a text of 30 digits and a double of its own, so the constants grow along
    // with the code. At 33 bytes each, the 3000 texts take 99000 bytes.
    for (int number = 0; number < 3000; ++number) {
        source += formatted("function f%d() { string s(9) on case s case \"%030d\": s = \"\" endcase print %d.5 }\n",
                            number, number, number);
        calls += formatted("f%d()\n", number);
    }
    source += "function main() { while pid = 1\n" + calls + "endwhile }";
    object_of(source, {.format = object::Release::k61});
    const std::string listing = Compiled(source, {.output = Output::kListing}).output;
    // The tab in front and the space behind keep the short forms out: "\tPUSH " does not match
    // PUSH_B, nor "\tBRA" F_BRA.
    for (const char* form : {"\tS_JSR_0P", "\tB_JSR_0P", "\tPUSHFP ", "\tPUSH ", "\tCBNE", "\tBRA"}) {
        EXPECT_THAT(listing, HasSubstr(form));
    }
}

// The trailer lists the parameters that every call passes, a reference one marked as such.
TEST(CodeGeneration, TheTrailerListsTheRequiredParameters) {
    const DictionaryEnvironment environment;
    const std::string source =
        "function f(long a, ref string b(), [long c]) {} function main() { string s(3) f(1, s) }";
    EXPECT_THAT(Compiled(source, {.output = Output::kListing}).output,
                HasSubstr("SUB_LINK   2 arguments, 0 locals, 0 externs/global/statics:\n\t\t   (val)     f.a\n"
                          "\t\t   (ref)     f.b\n\n"));
    // Statics are listed newest first, each with its kind.
    const std::string kinds =
        "long g function f(ref long r, long v) { extern long e static long st long l "
        "l = r + v + e + st + g } function main() { long x f(x, 2) }";
    EXPECT_THAT(Compiled(kinds, {.output = Output::kListing}).output,
                HasSubstr("SUB_LINK   2 arguments, 1 locals, 3 externs/global/statics:\n\t\t   (ref)     f.r\n"
                          "\t\t   (val)     f.v\n\t\t   (loc)     f.l\n\t\t   (global)  g\n"
                          "\t\t   (static)  f.st\n\t\t   (extern)  e\n"));
}

TEST(CodeGeneration, AFunctionMayHave32768Bytes) {
    const auto function_of = [](const std::string& last) {
        std::string source = "long x function main() {";
        // Each x = -x is one X_NEG of three bytes, 32754 in all, which leaves 14 for the rest. The
        // value 2 fits PUSHBYTE, 256 needs the longer PUSHINT, and that difference crosses the
        // limit.
        for (int count = 0; count < 10918; ++count) source += " x = -x";
        return source + last + '}';
    };
    EXPECT_EQ(Compiled(function_of(" x = 2")).messages, "");
    EXPECT_THAT(Compiled(function_of(" x = 256")).messages, HasSubstr("Function 'main' too large"));
}

TEST(CodeGeneration, TheWhereUsedListNamesWhatTheSourceUses) {
    const DictionaryEnvironment environment;
    const Compiled compiled(R"(
        #include "iother"
        table ttccom001
        domain tcname name
        function main() { show("hello", "2") show("bye") show(name) })",
                            {.where_used_levels = kAllLevels & ~level_bit(4)});
    // Each row gives source, level and name. Rows do not follow the source: bye comes before
    // hello, although hello is used first. The variable in show(name) gives no row.
    EXPECT_EQ(compiled.where_used, "x|1|iother\nx|5|bye\nx|5|hello|lang\nx|2|tccom001\n");
}

}  // namespace
}  // namespace tarv::compiler
