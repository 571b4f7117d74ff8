#include <gmock/gmock.h>

#include "env/tools_version.h"
#include "vm/harness/test_machine.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"
#include "vm/values/string_copy.h"
#include "vm/values/validity.h"
#include "vm/values/views.h"

namespace tarv {
namespace {

using namespace std::string_literals;
using testing::HasSubstr;

class Values : public testing::Test {
protected:
    mir_symbol string(std::string_view bytes, uint32_t flags = 0) {
        mir_symbol symbol;
        symbol.become_string(allocate(bytes.size()), current_process()->pool.id(), flags);
        bytes.copy(symbol.contents, bytes.size());
        return symbol;
    }

    mir_symbol array(uint32_t flags, std::vector<int32_t> counts) {
        mir_symbol symbol;
        symbol.flags = flags | sym::ARRAY | (flags & sym::STRING ? sym::FIXED : 0);
        symbol.dimensions = new (allocate(sizeof(DimensionTable)).data()) DimensionTable();
        build_dimension_table(symbol, counts);
        symbol.contents = allocate(mir_symbol_size(symbol)).data();
        symbol.after = symbol.contents + mir_symbol_size(symbol);
        symbol.malloc_id = current_process()->pool.id();
        mlsym_init_headers(symbol);
        return symbol;
    }

    static mir_symbol element(const mir_symbol& of, std::vector<int32_t> indices) {
        return mir_element_symbol(of, indices).value();
    }

    static std::span<char> allocate(size_t size) {
        return {static_cast<char*>(current_process()->mir_alloc(size)), size};
    }

    test::TestMachine vm;
};

TEST_F(Values, ConvertBetweenLongsDoublesAndTexts) {
    mir_symbol number;
    number.become_double(-2.9);
    EXPECT_EQ(get_lval(number), -2);
    EXPECT_EQ(get_sval(number), "-2.9");
    number.become_double(1e30);
    EXPECT_EQ(get_lval(number), INT32_MIN);
    EXPECT_EQ(get_lval(string("  42abc")), 42);
    EXPECT_EQ(get_dval(string("1,5  ")), 1.5);

    mir_symbol fixed = string("xxxxx", sym::FIXED);
    put_lval(fixed, -15);
    EXPECT_EQ(get_sval(fixed), "-15  ");
}

TEST_F(Values, BoundedTextsWarnOnlyWhenSomethingIsLost) {
    char buffer[5];
    EXPECT_EQ(_get_sval(string("abc   "), buffer, kStripBlanks), 0);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(_get_sval(string("abcdef"), buffer, kCutSilently), 1);
    EXPECT_TRUE(vm.messages.empty());
    EXPECT_EQ(_get_sval(string("abc   "), buffer, 0), 1);
    EXPECT_STREQ(buffer, "abc ");
    EXPECT_THAT(vm.messages, testing::ElementsAre("Possible cut of in _get_sval()\n"));
}

TEST_F(Values, TextIsPaddedAsTheTargetDemands) {
    struct Case {
        uint32_t target_flags;
        std::string text;
        uint32_t text_flags;
        std::string field;
        bool dirty;
    };
    const Case cases[] = {
        {sym::FIXED, "abc", 0, "abc   ", false},       {0, "abc", 0, "abc\0xx"s, true},
        {sym::NOT_FIXED, "abc", 0, "abcxxx", false},   {0, "abcdefgh", 0, "abcdef", false},
        {0, "ab  ", sym::STRIP_SYM, "ab\0xxx"s, true}, {0, "   ", sym::STRIP_SYM, "   \0xx"s, true},
    };
    for (const Case& c : cases) {
        mir_symbol target = string("xxxxxx", c.target_flags);
        mir_assign_symbol(target, string(c.text, c.text_flags));
        EXPECT_EQ(get_sval(target), c.field);
        EXPECT_EQ(target.has(sym::DIRTY_SYM), c.dirty) << c.field;
    }
}

TEST_F(Values, AMultibyteCharacterIsNeverSplit) {
    std::string field = "......";
    EXPECT_TRUE(mir_copy_string(field, 6, sym::TSS_STRING | sym::FIXED, "abc\x9B\xC1\x81\x81", 0));
    EXPECT_EQ(field, "abc   ");
}

TEST_F(Values, WritingThroughAViewClosesTheGapBeforeIt) {
    mir_symbol base = string("ab\0\0\0\0\0\0"s);
    mir_symbol view = element(base, {5, 3});
    put_sval(view, "x");
    EXPECT_EQ(get_sval(base), "ab  x  \0"s);

    mir_symbol shifted = element(base, {2, 7});
    mir_assign_symbol(shifted, base);
    EXPECT_EQ(get_sval(base), "aab  x  ");
}

TEST_F(Values, ElementsAreFoundOnlyWithinTheirDimensions) {
    const mir_symbol grid = array(sym::STRING, {3, 4, 10});
    EXPECT_EQ(mir_symbol_size(grid), 120U);
    EXPECT_EQ(element(grid, {1, 2, 3, 99}).contents - grid.contents, 60);
    EXPECT_EQ(element(grid, {4, 2, 3, 99}).length, 7U);
    for (const std::vector<int32_t>& wrong :
         {std::vector{11, 1, 1, 1}, {1, 4, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, -1}, {1}}) {
        EXPECT_FALSE(mir_element_symbol(grid, wrong));
    }
    EXPECT_EQ(element(array(sym::LONG, {3, 4}), {2, 3}).length, 6U);
}

TEST_F(Values, ArraysAssignOnlyToTheirOwnKind) {
    dt_version_from_text("Install");
    mir_symbol few = array(sym::LONG, {4});
    const mir_symbol many = array(sym::LONG, {10});
    element(many, {4}).as_long() = 7;
    EXPECT_TRUE(mir_assign_symbol(few, many));
    EXPECT_EQ(element(few, {4}).as_long(), 7);

    mir_symbol grid = array(sym::STRING, {3, 4, 10});
    EXPECT_TRUE(mir_assign_symbol(grid, array(sym::STRING, {5, 4, 10})));
    EXPECT_FALSE(mir_assign_symbol(grid, array(sym::STRING, {3, 5, 10})));
    EXPECT_THAT(vm.output, HasSubstr("INCOMPATIBLE STRING ARRAY DIMENSIONS:\n((10,3,4,10), (10,3,5,10))"));
    EXPECT_FALSE(mir_assign_symbol(few, string("1")));
    EXPECT_THAT(vm.output, HasSubstr("INCOMPATIBLE TYPES:\n( LONG|ARRAY,  STRING)"));
}

TEST_F(Values, TheFirstBrokenRuleIsReported) {
    EXPECT_TRUE(is_valid_symbol(array(sym::STRING, {3, 10}), ReportFault::kYes, CheckBase::kYes));
    EXPECT_TRUE(is_valid_symbol(element(string("abc"), {2, 1}), ReportFault::kYes, CheckBase::kYes));
    mir_symbol field = string("abc", sym::DD_NAME);
    field.name = "ppmmm123.";
    EXPECT_FALSE(is_valid_symbol(field, ReportFault::kYes, CheckBase::kNo));
    EXPECT_THAT(vm.output, HasSubstr("0104 'ppmmm123.'): DD_NAME symbol with unexpected name"));
    mir_symbol record = string("row", sym::DD_NAME | sym::COMBINED | sym::EXPR);
    record.name = "rcd.tttaad100";
    EXPECT_FALSE(is_valid_symbol(record, ReportFault::kYes, CheckBase::kNo));
    EXPECT_THAT(vm.output, HasSubstr("COMBINED must be STRING, and may not be TSS_STRING|ARRAY|EXPR"));
    EXPECT_EQ(mir_symbol_flag_names(0100001), "LONG|TABLE|ALLOCATED");
}

TEST_F(Values, SavedCopiesTellEachChangeOnce) {
    SavedCopies copies;
    mir_symbol variable = string("old", sym::FIXED);
    EXPECT_EQ(copies.saved_copy_changed(variable, false), SavedCopies::kNothingSaved);
    copies.saved_copy_set(variable);
    put_sval(variable, "new");
    EXPECT_EQ(copies.saved_copy_changed(variable, true), SavedCopies::kChanged);
    EXPECT_EQ(copies.saved_copy_changed(variable, false), SavedCopies::kChanged);
    EXPECT_EQ(copies.saved_copy_changed(variable, false), SavedCopies::kUnchanged);
    copies.saved_copy_restore_previous(variable);
    EXPECT_EQ(get_sval(variable), "old");
    variable.length = 2;
    EXPECT_EQ(copies.saved_copy_changed(variable, false), SavedCopies::kOtherLength);
    EXPECT_EQ(copies.saved_copy_changed(string("other"), false), SavedCopies::kNotSaved);
}

class MultiLanguage : public Values {
protected:
    // Slots of three bytes and a status: each language has a text of its own.
    static constexpr std::string_view kTranslated = "one@eenA";

    MultiLanguage() { al_read_data_langs("en_US:b\nnl_NL:a\n"); }

    mir_symbol translated() {
        mir_symbol symbol = string(std::string(ml_length(3), ' '), sym::TSS_STRING | sym::FIXED);
        mlsym_init_headers(symbol);
        mlsym_fill_from_mlvbuf(symbol, kTranslated, 3);
        return symbol;
    }
};

TEST_F(MultiLanguage, AssignmentCarriesAllLanguagesAndAWriteFlattens) {
    mir_symbol copy = translated();
    put_sval(copy, "x");
    EXPECT_EQ(mlsym_to_buffer(copy), "x  \x7Fx  \x7F");

    mir_assign_symbol(copy, translated());
    al_set_current_lang(1);
    EXPECT_EQ(get_sval(copy), "een");
    EXPECT_EQ(mlsym_lang_name(copy, 1), "nl_NL");
    EXPECT_TRUE(mlsym_is_correct(copy, ReportFault::kYes));

    mir_symbol view = element(copy, {2, 1});
    put_sval(view, "-");
    put_sval(view, "+");
    EXPECT_EQ(mlsym_to_buffer(copy),
              "e+n\x7F"
              "e+n\x7F");
    EXPECT_EQ(vm.output, "");
}

TEST_F(MultiLanguage, AViewGoesStaleWhenItsBaseChanges) {
    mir_symbol base = translated();
    put_sval(base, "abc");
    const mir_symbol view = element(base, {1, 2});
    put_sval(base, "def");
    mir_symbol target = string("...");
    EXPECT_FALSE(mir_assign_symbol(target, view));
    EXPECT_THAT(vm.output, HasSubstr("used after changing base symbol"));
}

TEST_F(MultiLanguage, CopiedArraysShareNoBlocks) {
    const auto length = static_cast<int32_t>(ml_length(3));
    const mir_symbol source = array(sym::STRING | sym::TSS_STRING, {2, length});
    mir_symbol second = element(source, {1, 2, length});
    mir_assign_symbol(second, translated());

    mir_symbol copy = array(sym::STRING | sym::TSS_STRING, {2, length});
    mir_assign_symbol(copy, source);
    put_sval(second, "x");
    EXPECT_EQ(mlsym_to_buffer(element(copy, {1, 2, length})), kTranslated);
}

TEST_F(MultiLanguage, ABufferWithTooFewLanguagesFallsBackForTheRest) {
    mir_symbol symbol = string(std::string(ml_length(3), ' '), sym::TSS_STRING | sym::FIXED);
    mlsym_init_headers(symbol);
    EXPECT_TRUE(mlsym_fill_from_mlvbuf(symbol, kTranslated.substr(0, 6), 3));
    EXPECT_EQ(mlsym_to_buffer(symbol), "one@   \x7F");
    mir_symbol plain = string("...");
    al_set_current_lang(1);
    EXPECT_TRUE(mlsym_fill_from_mlvbuf(plain, "one@", 3));
    EXPECT_EQ(get_sval(plain), std::string_view("\0..", 3));
}

TEST_F(MultiLanguage, ResizingKeepsEveryLanguage) {
    mir_symbol symbol = translated();
    symbol.length = ml_length(2);
    mlsym_shrink_slots(symbol, ml_length(3));
    mlsym_realloc(symbol, symbol.length);
    EXPECT_EQ(mlsym_to_buffer(symbol), "on@eeA");

    symbol.length = ml_length(3);
    mlsym_realloc(symbol, symbol.length);
    mlsym_resize(symbol, ml_length(2));
    EXPECT_EQ(mlsym_to_buffer(symbol), "on @ee A");
}

}  // namespace
}  // namespace tarv
