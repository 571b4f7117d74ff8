/*
 * Checks which keys end the input of a form field and how many digits a field has, on option
 * tables and records built in memory. The end keys follow from the installed tables, the form's
 * header and the field's attributes together. The tables must therefore be handed to dtopt_set
 * before the first query.
 */
#include "builtins/display/forms/field_elements.h"

#include <gtest/gtest.h>

#include "builtins/display/forms/option_tables.h"

namespace tarv::builtins {
namespace {

void set(UnpackedRecord& record, std::string_view name, int32_t value) {
    FieldValue* const member = record.find(name);
    // A failed assertion leaves only this helper; the calling test goes on with the member unset.
    ASSERT_NE(member, nullptr) << name;
    *member = value;
}

TEST(FieldElements, TheEndKeysComeFromTheGroupOfTheFormsLayout) {
    OptionTables tables;
    // No letter occurs in both groups, so each expected string also tells which group a key came
    // from.
    tables.groups[7].rows = {
        {.key = 'a', .code = 6}, {.key = 'b', .code = 5}, {.key = 'c', .code = 11}, {.key = 'z', .code = 7}};
    tables.groups[3].rows = {
        {.key = 'x', .code = 6}, {.key = 'y', .code = 10}, {.key = 'n', .code = 2}, {.key = 'w', .code = 7}};
    dtopt_set(tables);

    LoadedForm single;
    single.header = UnpackedRecord(RecordLayout::kShortFormHeader);
    set(single.header, "fattr.occurnr", 1);
    LoadedField text(RecordLayout::kField58);
    set(text.attributes, "attr.type", 6);
    EXPECT_EQ(frm_input_end_keys(single, text), "ab") << "slot 1 has no codes 11 and 10";

    LoadedField number(RecordLayout::kField58);
    set(number.attributes, "attr.type", 1);
    set(number.attributes, "attr.zoomcode", 1);
    // The keys come from two groups: "n" has code 2 in group 3, while the zoom key is "z" from
    // group 7, not "w", which has the same code 7 in group 3.
    EXPECT_EQ(frm_input_end_keys(single, number), "abnz") << "the next-field key of group 3, the zoom key";
    set(number.attributes, "attr.zoomcode", 5);
    EXPECT_EQ(frm_input_end_keys(single, number), "abn") << "a field that zooms at once has no zoom key";

    LoadedForm across = single;
    set(across.header, "fattr.occurnr", 3);
    set(across.header, "fattr.ftype", 2);
    set(across.header, "fattr.horizontal", 1);
    EXPECT_EQ(frm_input_end_keys(across, text), "xy");
    LoadedForm down = across;
    set(down.header, "fattr.horizontal", 0);
    EXPECT_EQ(frm_input_end_keys(down, text), "abc");
}

TEST(FieldElements, DigitsComeFromTheFieldWithoutANumberFormat) {
    mir_process process(1, "test");
    LoadedField field(RecordLayout::kField55);
    set(field.attributes, "attr.digv", 3);
    set(field.attributes, "attr.diga", 2);
    const FieldDigits digits = frm_field_digits(process, field);
    EXPECT_EQ(digits.before, 3);
    EXPECT_EQ(digits.after, 2);
}

}  // namespace
}  // namespace tarv::builtins
