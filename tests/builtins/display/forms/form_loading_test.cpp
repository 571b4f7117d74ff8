/*
 * Checks the step after reading, in which a parsed form file becomes a LoadedForm with linked
 * fields, header slots and option bits. Descriptions are turned into bytes, read by the file
 * readers and passed to the loaders with a context. The context brings the resolver that is asked
 * about each field, a running number that the caller owns and the loader advances for dumps, and
 * settings for the choice label. A recording resolver makes the order of the calls visible. Some
 * faults pass the reader and are found only by the loader, and these are tested here as well.
 */
#include "builtins/display/forms/form_loading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "display/formgen/formgen.h"

namespace tarv::builtins {
namespace {

using namespace std::string_literals;

std::string formgen(const std::string& description) {
    auto result = test::formgen_write(description);
    if (auto* error = std::get_if<test::FormgenError>(&result))
        ADD_FAILURE() << "line " << error->line << ": " << error->text;
    // Throws when the generator has reported an error, so the test ends here and not with a
    // misleading result from a reader.
    return std::get<std::string>(result);
}

/// Governs the fields whose names hold a point by a column, and records the order of its calls.
class RecordingResolver : public FieldResolver {
public:
    // The answer decides what the loader does next: after false the field reaches complete with
    // permission 30, after true its permission is still 0. The loader passes classic as true for
    // classic forms and false for dumps.
    bool format(LoadedField& field, bool classic) override {
        calls += "format " + field.text("fattr.currfld$") + (classic ? " classic\n" : "\n");
        return field.text("fattr.currfld$").find('.') != std::string::npos;
    }
    // Notes the permission at the moment of the call, which shows what the loader has set before
    // it. It always reports success.
    bool complete(LoadedField& field) override {
        calls +=
            "complete " + field.text("fattr.currfld$") + " " + std::to_string(field.number("attr.permission")) + "\n";
        return true;
    }
    std::string calls;
};

constexpr const char* kHeader16 =
    "description \"Orders\" \"2026-01-02\" \"7.3\" byte 1 byte 0 byte 3 byte 2 "
    "byte 0 byte 0 byte 0 byte 0 byte 0 byte 0 byte 0 byte 0\n";

// The 55-field record of classic forms: the name, element, a text, the domain, three characters, inpfld; the rest
// reads as zeros from the reading buffer.
std::string classic_field(int row, const std::string& name, int element, int inpfld) {
    // The item column 0x0105 has a high byte on purpose, since the loader keeps only the low byte,
    // 5. The record stops after inpfld, well short of its 55 members.
    return "field " + std::to_string(row) + " 0x0105 10 \"" + name + "\" short " + std::to_string(element) +
           " \"\" \"\" raw \"s  \" byte " + std::to_string(inpfld) + "\n";
}

// Runs the reader and the loader in turn. An error of either is thrown as an exception, so the
// tests that use this helper can work with the form directly.
LoadedForm load_classic(const std::string& description, FormLoadContext& context) {
    const std::string bytes = formgen(description);
    auto file = read_classic_form(bytes, "F_FORM:orders", 0);
    if (auto* error = std::get_if<FormFileError>(&file)) throw std::runtime_error(error->text);
    auto form = frm_load_classic(std::get<ClassicFormFile>(file), context, "F_FORM:orders");
    if (auto* error = std::get_if<FormFileError>(&form)) throw std::runtime_error(error->text);
    return std::get<LoadedForm>(std::move(form));
}

TEST(FormLoading, AClassicFormLinksItsFieldsAndCompletesEach) {
    RecordingResolver resolver;
    // Stays 0 in this test, because loading a classic form leaves the running number alone.
    int32_t running = 0;
    FormLoadContext context{resolver, running, 7};
    std::string description = "rows 10\ncolumns 60\nposition 0 3 4\n";
    description.append(kHeader16).append("data byte 5 byte 9 byte 200 byte 77\n");
    description.append(classic_field(1, "tdsls040.orno", 0, 3));
    description.append(classic_field(2, "qty", 2, 1)).append(classic_field(3, "price", 1, 0));
    const LoadedForm form = load_classic(description, context);
    EXPECT_EQ(form.kind, 2);
    // Last row and column are counted from zero: 10 rows give 9, and 60 columns give 59.
    EXPECT_EQ(form.last_row, 9);
    EXPECT_EQ(form.last_col, 59);
    EXPECT_EQ(form.win_row, 3);
    EXPECT_EQ(form.win_col, 4);
    EXPECT_TRUE(form.option_bits.test(5));
    EXPECT_TRUE(form.option_bits.test(9));
    EXPECT_FALSE(form.option_bits.test(77));  // the end of the list
    EXPECT_EQ(form.option_bits.count(), 2u);  // 200 lies outside the set

    ASSERT_EQ(form.fields.size(), 3u);
    const LoadedField& first = form.fields[0];
    EXPECT_EQ(first.flags, kFirstField | kEndOfSequence);
    // The loaded attribute becomes 1, and the 3 packed in the file is kept apart in inpfld2.
    EXPECT_EQ(first.number("attr.inpfld"), 1);
    EXPECT_EQ(first.inpfld2, 3);
    // An element packed as 0 is loaded as 1, while the 2 of the next field stays as it is.
    EXPECT_EQ(first.number("attr.element"), 1);
    EXPECT_EQ(first.row, 1);
    EXPECT_EQ(first.col, 5);  // the low byte of the item's column
    EXPECT_EQ(form.fields[1].number("attr.element"), 2);
    EXPECT_EQ(form.fields[2].flags, kLastField);
    EXPECT_EQ(form.fields[2].field_no, 3);
    EXPECT_EQ(form.fields[0].uniq, 0);  // classic forms number no fields over the process
    // The links are positions in form.fields, not pointers. An empty link marks the start or the
    // end of the chain.
    EXPECT_FALSE(form.fields[0].prev);
    EXPECT_EQ(form.fields[0].next, 1u);
    EXPECT_EQ(form.fields[1].prev, 0u);
    EXPECT_FALSE(form.fields[2].next);
    // A field without copies forms a ring of one and names its own position.
    EXPECT_EQ(form.fields[1].copy_ring, 1u);
    EXPECT_EQ(form.fields_by_name.find("qty")->second, 1u);
    EXPECT_EQ(form.first_field, 0u);
    // Each field is formatted and completed before the next one is touched. The first name holds a
    // point, so the resolver accepts it and its permission remains 0; the other two show 30.
    EXPECT_EQ(resolver.calls,
              "format tdsls040.orno classic\ncomplete tdsls040.orno 0\n"
              "format qty classic\ncomplete qty 30\nformat price classic\ncomplete price 30\n");
}

TEST(FormLoading, HeaderItemsTakeTheirSlotsAndTheChoiceLabelEndsWhereItsItemEnds) {
    RecordingResolver resolver;
    int32_t running = 0;
    const std::string items =
        "item 0 2 30 0 C\nitem 0 50 8 0 D\nitem 0x0104 0x0228 0x0102 0 P\n"
        "item 20 60 12 0 Y\nchoice 20 70 2 \"choice\"\n";
    // The 7 is the width of the choice prompt and comes back as the width of the label slot below.
    // The false after it stands for left to right.
    FormLoadContext left{resolver, running, 7, false};
    const LoadedForm form = load_classic(kHeader16 + items, left);
    EXPECT_TRUE(form.header_items[0].shown);
    EXPECT_EQ(form.header_items[0].width, 30);
    EXPECT_EQ(form.header_items[2].col, 50);
    EXPECT_EQ(form.header_items[2].width, 8);
    // The five items carry no kind for this slot, so it stays hidden: slots are tied to the item's
    // kind and are not filled one after another.
    EXPECT_FALSE(form.header_items[1].shown);
    // A header item's row and column are one byte each; the colours stay as the item's length holds them.
    EXPECT_EQ(form.header_items[4].row, 4);
    EXPECT_EQ(form.header_items[4].col, 0x28);
    EXPECT_EQ(form.header_items[4].length, 0x0102);
    EXPECT_EQ(form.header_items[4].width, 60);
    EXPECT_EQ(form.header_items[kChoiceLabelSlot].width, 7);
    // The item starts at column 60 and is 12 wide, so it ends before column 72. A label of 7 that
    // ends there starts at 72 - 7 = 65.
    EXPECT_EQ(form.header_items[kChoiceLabelSlot].col, 65);
    ASSERT_TRUE(form.choice);
    EXPECT_EQ(form.choice->row, 20);
    EXPECT_EQ(form.choice->col, 70);
    // Header items and the choice have places of their own and are not counted as fields.
    EXPECT_TRUE(form.fields.empty());

    FormLoadContext right{resolver, running, 7, true};
    // From right to left the label stays at the start of its item, column 60, whatever the widths
    // are.
    EXPECT_EQ(load_classic(kHeader16 + items, right).header_items[kChoiceLabelSlot].col, 60);
}

TEST(FormLoading, AChoicePromptWiderThanItsFieldMovesLeftAsFarAsTheEdge) {
    struct Case {
        uint16_t column;
        uint8_t width;
        size_t prompt;
        bool right_to_left;
        uint16_t placed;
    };
    // The column is start plus width minus prompt: 60 + 12 - 7 = 65 and 60 + 5 - 9 = 56. For 2 + 5
    // - 9 = -2 it is held at 0, as the column is unsigned. The last case is right to left and
    // keeps 60.
    const Case cases[] = {{60, 12, 7, false, 65}, {60, 5, 9, false, 56}, {2, 5, 9, false, 0}, {60, 5, 9, true, 60}};
    for (const Case& c : cases) {
        std::array<HeaderItem, kHeaderItemSlots> items{};
        EXPECT_EQ(header_field_decode(items, FormItem{20, c.column, 0, c.width, 'Y', {}}, c.prompt, c.right_to_left),
                  0);
        // The width is converted to int for the message, because a uint8_t would be printed as a
        // character.
        EXPECT_EQ(items[kChoiceLabelSlot].col, c.placed) << c.column << " " << int{c.width} << " " << c.prompt;
        EXPECT_EQ(items[kChoiceLabelSlot].width, c.prompt);
    }
    std::array<HeaderItem, kHeaderItemSlots> items{};
    // An unknown kind gives -1 and must leave the slots untouched, which the next check confirms
    // for the whole array.
    EXPECT_EQ(header_field_decode(items, FormItem{1, 1, 0, 0, 'Q', {}}, 7, false), -1);
    EXPECT_TRUE(std::ranges::none_of(items, [](const HeaderItem& item) { return item.shown; }));
}

TEST(FormLoading, DumpsNumberTheirFieldsOverTheProcess) {
    RecordingResolver resolver;
    // Starts above zero to show that the loader continues the number and does not begin anew for
    // each form: the two fields get 41 and 42.
    int32_t running = 40;
    FormLoadContext context{resolver, running, 7, false, true};
    // The 58-field record: name, element, a text, domain, three characters, inpfld, ille, lega, rang, inpc,
    // nowait, deflt.
    const std::string dump0 = formgen(
        "kind 0\ndescription \"D\" \"s\" \"d\" \"u\" \"v\" zeros 12\n"
        "field 1 1 10 \"a\" short 0 \"\" \"\" raw \"s  \" byte 2 \"\" \"\" \"\" \"\" \"\" \"fmax(1,2)\"\n"
        "field 2 1 10 \"b\"\n");
    auto file = read_form_dump(dump0, "F_FORM:d", 0);
    auto loaded = frm_load_form(std::get<FormDumpFile>(file), context, "F_FORM:d");
    const LoadedForm& form = std::get<LoadedForm>(loaded);
    EXPECT_EQ(form.kind, 0);
    ASSERT_EQ(form.fields.size(), 2u);
    EXPECT_EQ(form.fields[0].uniq, 41);
    EXPECT_EQ(form.fields[1].uniq, 42);
    EXPECT_EQ(form.fields[0].number("attr.uniq"), 41);
    // The record of this field ends with its default, before divf$, so the 1 does not come from
    // the file.
    EXPECT_EQ(form.fields[0].text("attr.divf$"), "1");
    EXPECT_EQ(form.fields[0].flags, kFirstField | kEndOfSequence);
    // The context refers to the caller's variable, so the last number given is visible here and
    // the next load goes on from it.
    EXPECT_EQ(running, 42);
    // The line break directly after the name shows that the dump was formatted without the classic
    // flag.
    EXPECT_NE(resolver.calls.find("format a\n"), std::string::npos);
}

// The 80-field record begins with row, column, name, element, description and domain.
std::string dump_field(const std::string& name, const std::string& domain) {
    // The domain is what matters to the callers: an empty one makes the field take an extra record
    // from the domain section.
    return "dump-field byte 1 byte 2 \"" + name + "\" short 1 \"\" \"" + domain + "\"\n";
}

TEST(FormLoading, SectionedDumpsGiveFieldsWithoutDomainTheirExtraRecords) {
    RecordingResolver resolver;
    int32_t running = 0;
    FormLoadContext context{resolver, running, 7};
    const std::string extra = "domain raw \"cAB\" \"\" \"\" \"\" long 7 byte 9 \"\" \"\"\n";
    // Two extra records serve three fields. If the field with a domain took one of them, none
    // would be left for the last field and the load would fail.
    const std::string bytes =
        formgen("kind 4\nsection form\ndescription zeros 9\nsection flds\nsection doma\n" + dump_field("plain", "") +
                dump_field("typed", "tcorno") + dump_field("other", "") + extra + extra);
    auto file = read_form_dump(bytes, "F_FORM:s", 0);
    auto loaded = frm_load_form(std::get<FormDumpFile>(file), context, "F_FORM:s");
    ASSERT_TRUE(std::holds_alternative<LoadedForm>(loaded)) << std::get<FormFileError>(loaded).text;
    const LoadedForm& form = std::get<LoadedForm>(loaded);
    EXPECT_EQ(form.kind, 4);
    ASSERT_EQ(form.fields.size(), 3u);
    ASSERT_TRUE(form.fields[0].block);
    EXPECT_EQ(form.fields[0].number("attr.divf"), 7);
    // The three characters "cAB" fill three members in turn, and conv is the second.
    EXPECT_EQ(form.fields[0].text("attr.conv"), "A");
    // The field with a domain takes no extra record of the file, but has their members for the dictionary's values.
    ASSERT_TRUE(form.fields[1].block);
    EXPECT_EQ(form.fields[1].number("attr.divf"), 0);
    ASSERT_TRUE(form.fields[2].block);
    EXPECT_EQ(form.fields[2].number("attr.divf"), 7);
    EXPECT_EQ(form.fields[2].number("attr.row"), 1);
    // The running number began at 0, so the third field has 3.
    EXPECT_EQ(form.fields[2].uniq, 3);

    // One extra record for two fields without domain.
    const std::string short_block = formgen("kind 4\nsection form\ndescription zeros 9\nsection flds\nsection doma\n" +
                                            dump_field("plain", "") + dump_field("other", "") + extra);
    // Reading succeeds, because the file is complete in itself. The missing record shows only when
    // the loader pairs fields with records.
    auto cut = read_form_dump(short_block, "F_FORM:s", 0);
    auto refused = frm_load_form(std::get<FormDumpFile>(cut), context, "F_FORM:s");
    ASSERT_TRUE(std::holds_alternative<FormFileError>(refused));
    EXPECT_EQ(std::get<FormFileError>(refused).text,
              "Error:Damaged form file 'F_FORM:s' (fewer domain records than fields)");
}

TEST(FormLoading, ARecordThatItsTableReadsBeyondTheBufferIsRefused) {
    RecordingResolver resolver;
    int32_t running = 0;
    FormLoadContext context{resolver, running, 7};
    // A name with no NUL within the 1,024 bytes of the buffer.
    const std::string bytes = formgen(
        "kind 3\nsection form\ndescription zeros 9\nsection flds\n"
        "dump-field byte 1 byte 2 raw \"" +
        std::string(1022, 'n') + "\"\n");
    auto file = read_form_dump(bytes, "F_FORM:s", 0);
    auto refused = frm_load_form(std::get<FormDumpFile>(file), context, "F_FORM:s");
    ASSERT_TRUE(std::holds_alternative<FormFileError>(refused));
    EXPECT_EQ(std::get<FormFileError>(refused).text,
              "Error:Damaged form file 'F_FORM:s' (field record longer than its buffer)");
}

}  // namespace
}  // namespace tarv::builtins
