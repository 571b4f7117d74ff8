#include <gmock/gmock.h>

#include "env/system/tools_version.h"
#include "vm/harness/test_machine.h"
#include "vm/stack_traces.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"
#include "vm/values/record_buffer.h"
#include "vm/values/saved_copies.h"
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

struct FakeRecord : RecordBuffer {
    FakeRecord(std::string code, size_t size, bool languages)
        : code(std::move(code)), bytes(size, ' '), ml(languages) {}
    std::string_view table_code() const override { return code; }
    std::span<char> row() const override { return std::span(const_cast<char*>(bytes.data()), bytes.size()); }
    bool has_multi_language_fields() const override { return ml; }
    void record_to_columns() override { ++stored; }
    void columns_to_record() override { ++loaded; }
    std::optional<BrokenField> find_broken_field() const override { return std::nullopt; }
    std::string code;
    std::string bytes;
    bool ml;
    int stored = 0;
    int loaded = 0;
};

TEST_F(Values, RecordBuffersAssignOnlyWhenTheirRowsAgree) {
    const auto combined = [](FakeRecord& record) {
        mir_symbol symbol;
        symbol.become_string(record.row(), kNeverFreed, sym::DD_NAME | sym::COMBINED);
        symbol.record = &record;
        return symbol;
    };
    FakeRecord source("ttaad100", 6, false);
    FakeRecord same("ttaad200", 6, false);
    std::ranges::copy(std::string_view("abcdef"), source.bytes.begin());
    mir_symbol to = combined(same);
    EXPECT_TRUE(mir_assign_symbol(to, combined(source)));
    EXPECT_EQ(same.bytes, "abcdef");
    EXPECT_EQ(source.stored, 1);
    EXPECT_EQ(same.loaded, 1);

    FakeRecord longer("ttaad300", 8, false);
    FakeRecord languages("ttaad400", 6, true);
    mir_symbol other = combined(longer);
    EXPECT_FALSE(mir_assign_symbol(other, combined(source)));
    EXPECT_THAT(
        vm.output,
        HasSubstr("Assignment between record buffers ttaad100 (int_len 6)  --> ttaad300 (int_len 8) not possible"));
    other = combined(languages);
    EXPECT_FALSE(mir_assign_symbol(other, combined(source)));
    EXPECT_THAT(vm.output, HasSubstr("ttaad100 (without MLF, int_len 6)  --> ttaad400 (with MLF, int_len 6) not"));
    EXPECT_EQ(languages.bytes, "      ");

    mir_symbol text = string("......");
    EXPECT_TRUE(mir_assign_symbol(text, combined(source)));
    EXPECT_EQ(get_sval(text), "abcdef");
}

TEST_F(Values, AccessWithoutATypeOrStorageIsFatalAndNeutral) {
    mir_symbol shapeless;
    shapeless.flags = sym::FIXED;
    EXPECT_EQ(get_lval(shapeless), 0);
    EXPECT_THAT(vm.output, HasSubstr("Illegal type (40 FIXED) name '<noname>' in get_lval"));

    mir_symbol empty;
    empty.flags = sym::STRING;
    empty.name = "box$";
    char buffer[4] = "old";
    EXPECT_EQ(_get_sval(empty, buffer, 0), -1);
    EXPECT_STREQ(buffer, "");
    EXPECT_THAT(vm.output, HasSubstr("Zero pointer: name 'box$' in _get_sval"));
    EXPECT_TRUE(current_cpu().flags & CPU_NULL_POINTER);
}

// A plain number keeps its value in the symbol, where every accessor reads and writes it while the symbol has no
// storage. A number that lies in other storage has none of its own, and an assignment needs storage on both sides.
TEST_F(Values, APlainNumberWithoutStorageIsReadAndWrittenInItself) {
    mir_symbol whole;
    whole.become_long(-42);
    whole.contents = nullptr;
    mir_symbol real;
    real.become_double(2.75);
    real.contents = nullptr;
    EXPECT_EQ(get_lval(whole), -42);
    EXPECT_EQ(get_dval(whole), -42.0);
    EXPECT_EQ(get_text(whole), "-42");
    EXPECT_EQ(get_lval(real), 2);
    EXPECT_EQ(get_bounded_text(real, 30, kExponentForm), "2.750000000000000e+00");
    char buffer[3];
    EXPECT_EQ(_get_sval(whole, buffer, kCutSilently), 1);
    EXPECT_STREQ(buffer, "-4");

    put_dval(whole, -3.9);
    EXPECT_EQ(whole.value.as_long, -3);
    put_sval(real, "1,5");
    EXPECT_EQ(real.value.as_double, 1.5);
    put_lval(real, 4);
    EXPECT_EQ(get_dval(real), 4.0);
    EXPECT_EQ(whole.contents, nullptr);
    EXPECT_EQ(real.contents, nullptr);
    EXPECT_EQ(vm.output, "");
    EXPECT_FALSE(current_cpu().flags & CPU_NULL_POINTER);

    mir_symbol target;
    target.become_long(1);
    EXPECT_FALSE(mir_assign_symbol(target, whole));
    EXPECT_FALSE(mir_assign_symbol(whole, target));
    EXPECT_EQ(target.as_long(), 1);
    EXPECT_EQ(whole.value.as_long, -3);
    EXPECT_TRUE(current_cpu().flags & CPU_NULL_POINTER);

    mir_symbol element;
    element.flags = sym::LONG | sym::POINTER;
    element.name = "cells";
    EXPECT_EQ(get_lval(element), 0);
    EXPECT_THAT(vm.output, HasSubstr("Zero pointer: name 'cells' in get_lval"));
}

TEST_F(Values, ValidityHasItsExemptions) {
    mir_symbol temporary = string("x", sym::DD_NAME);
    temporary.name = "tmpsym";
    EXPECT_TRUE(is_valid_symbol(temporary, ReportFault::kYes, CheckBase::kNo));

    mir_symbol based = array(sym::STRING, {3, 10});
    based.flags |= sym::BASED;
    based.contents = nullptr;
    EXPECT_TRUE(is_valid_symbol(based, ReportFault::kYes, CheckBase::kNo));
    based.flags &= ~sym::BASED;
    EXPECT_FALSE(is_valid_symbol(based, ReportFault::kYes, CheckBase::kNo));
    EXPECT_THAT(vm.output, HasSubstr("ARRAY symbol 'after'"));

    const mir_symbol numbers = array(sym::LONG, {5});
    EXPECT_EQ(element(numbers, {1}).length, 5U);
    EXPECT_EQ(element(numbers, {5}).length, 1U);
    EXPECT_FALSE(mir_element_symbol(numbers, std::vector{6}));

    mir_symbol view = element(string("abcdef"), {2, 3});
    view.begin = nullptr;
    EXPECT_FALSE(mir_base_symbol(view, LanguageCheck::kNo));
    EXPECT_THAT(vm.output, HasSubstr("Cannot reconstruct basic symbol from EXPR symbol"));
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

TEST_F(MultiLanguage, SlotsThatAllFallBackAreNotKept) {
    mir_symbol symbol = translated();
    mlsym_from_buffer(symbol,
                      "abc\x7F"
                      "def\x7F");
    EXPECT_TRUE(mlsym_block(symbol).empty());
    EXPECT_EQ(get_sval(symbol), "abc");
    EXPECT_EQ(mlsym_lang_name(symbol, 0), "und  ");

    const auto length = static_cast<int32_t>(ml_length(3));
    const mir_symbol rows = array(sym::STRING | sym::TSS_STRING, {3, length});
    mir_symbol third = element(rows, {1, 3, length});
    const std::span<char> block = mlsym_fill_block(third);
    ASSERT_EQ(block.size(), 8U);  // both slots fall back to the default text
    EXPECT_FALSE(mlsym_is_correct(rows, ReportFault::kYes));
    EXPECT_THAT(vm.output, HasSubstr(" (array element 000002): every flat MLV should be stored flat"));
}

TEST_F(MultiLanguage, ASavedCopyHoldsEveryLanguage) {
    SavedCopies copies;
    mir_symbol symbol = translated();
    copies.saved_copy_set(symbol);
    mlsym_fill_from_mlvbuf(symbol, "one@twoA", 3);
    EXPECT_EQ(get_sval(symbol), "one");
    EXPECT_EQ(copies.saved_copy_changed(symbol, false), SavedCopies::kChanged);
    EXPECT_EQ(copies.saved_copy_restore_previous(symbol), SavedCopies::kRestored);
    EXPECT_EQ(mlsym_to_buffer(symbol), kTranslated);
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

TEST_F(Values, AreShownForTracesWithTheirKindAndCutWhenLong) {
    const std::string long_text(200, 'x');
    mir_symbol number;
    number.become_long(42);
    EXPECT_EQ(debug_symbol_text(number), "42");
    EXPECT_EQ(debug_symbol_text(string(long_text)), '"' + long_text.substr(0, 128) + "\">");
    EXPECT_EQ(debug_symbol_text(string(long_text.substr(0, 128))), '"' + long_text.substr(0, 128) + '"');
    EXPECT_EQ(debug_symbol_text(string("a\nb")), "\"a\\nb\"");
    mir_symbol based;
    based.flags = sym::STRING | sym::BASED;
    EXPECT_EQ(debug_symbol_text(based), "[based and null]");
    const mir_symbol numbers = array(sym::LONG, {3});
    EXPECT_EQ(debug_symbol_text(numbers), formatted("^%p", static_cast<const void*>(numbers.contents)));

    EXPECT_EQ(debug_symbol_line(nullptr), "<NULL>");
    EXPECT_THAT(debug_symbol_line(&number), testing::EndsWith(" name '<no name>' flags LONG value: 42"));
    mir_symbol nothing;
    EXPECT_THAT(debug_symbol_line(&nothing), testing::EndsWith("value: <no value>"));
}

}  // namespace
}  // namespace tarv
