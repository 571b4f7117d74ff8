/*
 * Checks how a form field gets its type, lengths, texts and range from a column, a named domain or
 * its type letter, and which field of a form becomes the key search field. The fixture installs a
 * sample dictionary and starts the log, user and dictionary state that the lookups rely on. Each
 * test then builds a field with field(), lets frm_field_format fill it in place, and reads the
 * attributes back. The key search test chains several such fields into a form by hand.
 */
#include "builtins/display/forms/field_format.h"
#include "builtins/display/forms/key_search.h"

#include <gtest/gtest.h>

#include <string>

#include "db/dictionary/dictionary.h"
#include "env/log/log.h"
#include "env/users/users.h"
#include "support/environment.h"
#include "support/sample_dictionary.h"

namespace tarv::builtins {
namespace {

using namespace std::string_literals;

class FieldFormat : public ::testing::Test {
protected:
    void SetUp() override {
        // The sample dictionary is installed first, so that it is in place when init_local_dd
        // runs.
        test::install_sample_dictionary(environment_);
        log_start_program("test");
        al_init_user(0);
        init_local_dd();
    }

    /// A field of a kind-0 or classic layout with a name, a domain and a type letter.
    static LoadedField field(const std::string& name, const std::string& domain, char letter,
                             RecordLayout layout = RecordLayout::kField58) {
        LoadedField field(layout);
        // Slot i of the values belongs to row i of the layout's table. Each text member starts as
        // an empty text, so one that a test does not set still reads as text.
        for (size_t i = 0; i < field.attributes.values.size(); ++i)
            if (record_table(layout)[i].type == PackedType::kTextPointer) field.attributes.values[i] = ""s;
        *field.find("fattr.currfld$") = name;
        *field.find("attr.domain$") = domain;
        // The letter is written by position, so slot 4 must be the type letter in every layout
        // passed in.
        field.attributes.values[4] = std::string(1, letter);
        // Not every layout has this member: kField58 has none, so the result of find is checked
        // before the write. Where it exists, the 4 is what a classic field later shows as its
        // maximum length.
        if (FieldValue* digits = field.find("attr.digv")) *digits = int32_t{4};
        return field;
    }

    test::Environment environment_;
};

TEST_F(FieldFormat, AColumnGivesItsDomainTypeAndFlags) {
    ASSERT_TRUE(qpd_get_table("tccom001"));
    ASSERT_TRUE(qpd_get_field("tccom001.cuno"));
    LoadedField cuno = field("tccom001.cuno", "", 'l');
    const FieldFormatResult result = frm_field_format(cuno, false, false);
    EXPECT_TRUE(result.has_column);
    EXPECT_FALSE(result.unknown_domain);
    EXPECT_NE(cuno.column, nullptr);
    EXPECT_NE(cuno.domain, nullptr);
    EXPECT_EQ(cuno.number("attr.dbase"), 1);
    // The column wins over the type letter: 'l' alone would give type 3, but the column's domain
    // tccode, filled in although the field named none, gives 6.
    EXPECT_EQ(cuno.number("attr.type"), 6);
    EXPECT_EQ(cuno.text("attr.domain$"), "tccode");
}

TEST_F(FieldFormat, ANamedDomainGivesItsTypeDigitsAndLength) {
    LoadedField amount = field("amount", "tcamount", 's');
    *amount.find("attr.difl") = int32_t{1};
    const FieldFormatResult result = frm_field_format(amount, false, false);
    EXPECT_FALSE(result.has_column);
    // The domain wins over the letter too: 's' alone would give type 6.
    EXPECT_EQ(amount.number("attr.type"), 5);
    EXPECT_EQ(amount.find("attr.digv"), nullptr);  // kind-0 records keep no digits before the point
    EXPECT_EQ(amount.number("attr.diga"), 2);
    EXPECT_EQ(amount.number("attr.maxlen"), 15);
}

TEST_F(FieldFormat, AnUnknownDomainIsReportedAndTheTypeLetterDecides) {
    LoadedField unknown = field("qty", "tcnothing", 'l', RecordLayout::kField55);
    const FieldFormatResult result = frm_field_format(unknown, true, false);
    ASSERT_TRUE(result.unknown_domain);
    EXPECT_EQ(*result.unknown_domain, "field 'qty' has an unknown domain 'tcnothing'");
    EXPECT_EQ(unknown.number("attr.type"), 3);
    EXPECT_EQ(unknown.domain, nullptr);
    EXPECT_EQ(unknown.number("attr.maxlen"), 4);  // classic forms: the digits

    // Expected type for each letter when there is neither a column nor a domain. Both 'b' and 'B'
    // give 1, and the unknown letter '?' gives 0 rather than an error.
    const std::pair<char, int32_t> letters[] = {{'s', 6}, {'m', 14}, {'i', 2},  {'f', 4}, {'d', 5}, {'t', 7},
                                                {'b', 1}, {'e', 11}, {'p', 12}, {'k', 8}, {'B', 1}, {'?', 0}};
    for (const auto& [letter, type] : letters) {
        LoadedField plain = field("plain", "", letter);
        frm_field_format(plain, false, false);
        EXPECT_EQ(plain.number("attr.type"), type) << letter;
    }
    LoadedField multibyte = field("plain", "", 'm');
    // The third argument turns the type of the letter 'm' from 14 into 6, the type that 's' has.
    frm_field_format(multibyte, false, true);
    EXPECT_EQ(multibyte.number("attr.type"), 6);
}

TEST_F(FieldFormat, AFieldWithoutDomainHasItsRangeCompiled) {
    // Classic records keep the range where no variable shows it.
    for (const RecordLayout layout : {RecordLayout::kField58, RecordLayout::kField55}) {
        // The range names the field itself, "plain", instead of using $$. A default yy_expr()
        // means that there is no range, which is what the field without a range text must keep.
        LoadedField ranged = field("plain", "", 'l', layout);
        *ranged.find("attr.rang") = "plain > 3"s;
        frm_field_format(ranged, layout == RecordLayout::kField55, false);
        EXPECT_NE(ranged.range, yy_expr());
        EXPECT_EQ(ranged.range_text, "plain > 3");
        LoadedField open = field("plain", "", 'l', layout);
        frm_field_format(open, layout == RecordLayout::kField55, false);
        EXPECT_EQ(open.range, yy_expr());
    }
}

TEST_F(FieldFormat, AClassicFieldTakesTheTextsAndCharactersOfItsDomain) {
    // The expected texts are read from the dictionary's own entry, so this test holds whatever the
    // sample domain contains, provided that it exists. The field must point at that same entry,
    // not at an equal one.
    const qpd_domain* domain = qpd_lookup_domain("tcamount");
    ASSERT_NE(domain, nullptr);
    LoadedField amount = field("amount", "tcamount", 's', RecordLayout::kField55);
    frm_field_format(amount, true, false);
    EXPECT_EQ(amount.domain, domain);
    EXPECT_EQ(amount.text("attr.lega$"), domain->lechar);
    EXPECT_EQ(amount.text("attr.ille$"), domain->ilchar);
    EXPECT_EQ(amount.text("attr.domm$"), domain->dom_err);
    EXPECT_EQ(amount.text("attr.conv"), std::string(1, domain->convert));
    EXPECT_EQ(amount.range_text, domain->range_text);
}

// Fields 0, 3 and 4 are input fields on the key column cuno; field 1 is on another column and
// field 2 takes no input. Field 4 carries the end of the sequence and is left out, and 3 comes
// after 0, so only 3 is marked: "00010".
TEST_F(FieldFormat, TheLastInputFieldOfThePrimaryKeyBeforeTheSequenceEndsIsTheSearchField) {
    LoadedForm form;
    form.kind = 0;
    const std::pair<const char*, int32_t> fields[] = {
        {"tccom001.cuno", 1}, {"tccom001.name", 1}, {"tccom001.cuno", 0}, {"tccom001.cuno", 1}, {"tccom001.cuno", 1}};
    for (const auto& [name, inpfld] : fields) {
        LoadedField loaded = field(name, "", 's');
        *loaded.find("attr.inpfld") = inpfld;
        *loaded.find("attr.search") = int32_t{0};
        form.fields.push_back(std::move(loaded));
    }
    // The fields are chained by index, not by pointer, and the last one has no successor.
    for (size_t i = 0; i < form.fields.size(); ++i) {
        form.fields[i].next = i + 1 < form.fields.size() ? std::optional<size_t>(i + 1) : std::nullopt;
    }
    form.first_field = 0;
    // This assignment replaces all flags and the next line adds one to the same record, as the
    // back is field 4; swapped, the end of the sequence would be lost.
    form.fields.back().flags = kLastField;
    form.fields[4].flags |= kEndOfSequence;
    frm_mark_key_search(form, "tccom001");
    std::string bits;
    for (const LoadedField& loaded : form.fields) bits += std::to_string(loaded.number("attr.search"));
    EXPECT_EQ(bits, "00010");

    // An unknown table and an empty name must leave the marks of the earlier call as they are.
    frm_mark_key_search(form, "tcnone99");
    frm_mark_key_search(form, "");
    bits.clear();
    for (const LoadedField& loaded : form.fields) bits += std::to_string(loaded.number("attr.search"));
    EXPECT_EQ(bits, "00010");
}

}  // namespace
}  // namespace tarv::builtins
