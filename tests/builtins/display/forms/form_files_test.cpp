/*
 * Builds form, dump and menu files as bytes from small text descriptions and checks what the
 * readers make of them. Each description goes through the generator to a reader, whose variant
 * holds either the parsed file or an error text, and two helpers unwrap that variant. Sound files
 * are compared member by member. Damaged ones, made by overriding a count or size, exceeding a
 * limit or cutting the bytes, must give an error instead of a partial result. The shared
 * descriptions are constants, so the tests do not depend on each other's order.
 */
#include "builtins/display/forms/form_files.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "display/formgen/formgen.h"
#include "support/files.h"

namespace tarv::builtins {
namespace {

using namespace std::string_literals;

// A faulty description is a mistake in the test itself, so it is recorded as a failure with the
// line of the description.
std::string formgen(const std::string& description) {
    auto result = test::formgen_write(description);
    if (auto* error = std::get_if<test::FormgenError>(&result))
        ADD_FAILURE() << "line " << error->line << ": " << error->text;
    // ADD_FAILURE does not stop the test. When the result holds an error, this std::get throws
    // std::bad_variant_access, so no reader is run on missing bytes.
    return std::get<std::string>(result);
}

// File is named by the caller and Result is deduced. The error path throws because gtest's fatal
// ASSERT macros return without a value and so cannot be used in a function that returns one.
template <class File, class Result>
File ok(Result result) {
    if (const auto* error = std::get_if<FormFileError>(&result)) {
        ADD_FAILURE() << error->text;
        throw std::runtime_error(error->text);
    }
    return std::get<File>(std::move(result));
}

// Takes any variant that has FormFileError as an alternative, those of the readers as well as that
// of read_form_component. A successful read yields "(read)", so a test that expects an error then
// fails with a plain mismatch.
template <class Result>
std::string error_of(const Result& result) {
    const auto* error = std::get_if<FormFileError>(&result);
    return error ? error->text : "(read)";
}

// Three texts and twelve bytes, as the form and menu files pack their form record.
constexpr const char* kHeader16 =
    "description \"Customers\" \"2026-01-02\" \"7.3\" byte 1 byte 0 byte 3 byte 2 "
    "byte 0 byte 0 byte 0 byte 0 byte 0 byte 0 byte 0 byte 9\n";

// Six item lines follow the two screen texts, one of them of the unknown kind Q. Position pairs
// are given for 0 and 3 only, with different numbers, so that a test can tell which pair was
// chosen.
const std::string kClassic = "kind 2\nrows 12\ncolumns 40\nposition 0 1 2\nposition 3 5 6\n"s + kHeader16 +
                             "data byte 1 byte 2 byte 0\n"
                             "definitions raw \"1 Option one\\n\"\n"
                             "screen 2 1 0 \"Name:\"\n"
                             "screen 2 2 1 \"City:\"\n"
                             "item 0 0 30 0 C\n"
                             "item 0 70 7 9 Y\n"
                             "field 1 10 20 \"cuno\" short 1 zeros 20\n"
                             "choice 11 10 2 \"choice\" zeros 12\n"
                             "item 3 3 4 0 Q raw \"skip\"\n"
                             "field 2 10 20 \"city\" short 2 zeros 20\n";

TEST(FormFiles, AClassicFormGivesItsHeaderBlocksBackgroundAndItems) {
    const std::string bytes = formgen(kClassic);
    // Variant 3 selects the pair written by "position 3 5 6", which gives row 5 and column 6
    // below.
    const auto form = ok<ClassicFormFile>(read_classic_form(bytes, "F_FORM:cust", 3));
    EXPECT_EQ(form.header.special, kClassicFormSpecial);
    EXPECT_EQ(form.header.rows, 12);
    EXPECT_EQ(form.header.columns, 40);
    // Only the two field lines count here. The choice and the other items are in form.items but
    // not in this number.
    EXPECT_EQ(form.header.field_count, 2);
    EXPECT_EQ(form.header.position.row, 5);
    EXPECT_EQ(form.header.position.column, 6);
    EXPECT_EQ(*form.description.find("fattr.descr$"), FieldValue("Customers"s));
    EXPECT_EQ(*form.description.find("fattr.version$"), FieldValue("7.3"s));
    EXPECT_EQ(*form.description.find("fattr.occurnr"), FieldValue(int32_t{3}));
    // The layout has 16 members but the file packs 15 values, three texts and twelve bytes. This
    // member gets none of them and keeps the empty FieldValue.
    EXPECT_EQ(*form.description.find("fattr.seqno"), FieldValue());
    // The s suffix keeps the trailing zero byte in the literal, so the comparison covers three
    // bytes; a plain C string would end after two.
    EXPECT_EQ(form.option_codes, "\x01\x02\x00"s);
    EXPECT_EQ(form.option_text, "1 Option one\n");
    ASSERT_EQ(form.background.size(), 2u);
    EXPECT_EQ(form.background[1].text, "City:");
    EXPECT_EQ(form.background[1].row, 2);
    EXPECT_EQ(form.background[1].attribute, 1);
    // The item of unknown kind is skipped with its length.
    ASSERT_EQ(form.items.size(), 5u);
    EXPECT_EQ(form.items[0].kind, 'C');
    EXPECT_EQ(form.items[1].length, 7);
    EXPECT_EQ(form.items[1].width, 9);
    // The record is kept in its packed form: the name with its NUL comes first, followed by the
    // short and the zeros. Only these first five bytes are compared.
    EXPECT_EQ(form.items[2].record.substr(0, 5), "cuno\0"s);
    EXPECT_EQ(form.items[3].kind, kChoiceItem);
    EXPECT_EQ(form.items[4].record.substr(0, 5), "city\0"s);
}

TEST(FormFiles, APositionVariantAboveNineTakesTheFirstPair) {
    const std::string bytes = formgen(kClassic);
    // Neither a negative variant nor one of two digits is an error. Each of the four values ends
    // at the pair of "position 0 1 2", so row 1 and column 2 are expected throughout.
    for (const int32_t variant : {0, 10, 12, -1}) {
        const auto form = ok<ClassicFormFile>(read_classic_form(bytes, "F_FORM:cust", variant));
        EXPECT_EQ(form.header.position.row, 1) << variant;
        EXPECT_EQ(form.header.position.column, 2) << variant;
    }
}

TEST(FormFiles, AFileOfAnotherKindIsRefusedWithItsSpecialInOctal) {
    // The message prints the special in octal: 44003 is 0x4803 for a menu, 14003 is 0x1803 for a
    // classic form, and 14002 is the 0x1802 forced into the dump below.
    const std::string menu = formgen("kind menu\n"s + kHeader16 + "menu-item \"One\"\n");
    EXPECT_EQ(error_of(read_classic_form(menu, "F_FORM:cust", 0)), "special 44003 of (F_FORM:cust) incorrect");
    EXPECT_EQ(error_of(read_menu_file(formgen(kClassic), "F_MENU:m", 0)), "special 14003 of (F_MENU:m) incorrect");
    EXPECT_EQ(error_of(read_form_dump(formgen("kind 0\nspecial 0x1802\n"), "F_FORM:d", 0)),
              "special 14002 of (F_FORM:d) incorrect");
}

TEST(FormFiles, TheSpecialOfADumpTellsItsKind) {
    // The pairs stand on both sides of each boundary. 0x1802 is no dump, 0x1803 to 0x1A00 give
    // kind 0, 0x1A01 to 0x1C00 give kind 3, and from 0x1C01 up to the largest 16-bit value the
    // kind is 4.
    const std::pair<uint16_t, std::optional<int32_t>> cases[] = {
        {0x1802, std::nullopt}, {0x1803, 0}, {0x1A00, 0}, {0x1A01, 3}, {0x1C00, 3}, {0x1C01, 4}, {0xffff, 4}};
    for (const auto& [special, kind] : cases) EXPECT_EQ(form_dump_kind(special), kind) << special;
}

TEST(FormFiles, AKindZeroDumpSkipsItsBlocksAndBackground) {
    const std::string bytes = formgen(
        "kind 0\nrows 5\ncolumns 20\n"
        "description \"Dump\" \"s\" \"d\" \"u\" \"v\" byte 1 byte 0 byte 2 byte 0 byte 1 byte 2 byte 3 byte 4 "
        "byte 5 byte 6 byte 7 byte 8\n"
        "data raw \"DATA\"\ndefinitions raw \"DEFS\"\nextra raw \"EXTRA\"\n"
        "screen 0 0 0 \"Background\"\n"
        "item 0 0 3 0 C raw \"abc\"\n"
        "field 1 1 10 \"f1\" zeros 3\n"
        "choice 4 1 2 \"x\"\n");
    const auto file = ok<FormDumpFile>(read_form_dump(bytes, "F_FORM:d", 0));
    const auto& dump = std::get<DumpFileV0>(file);
    EXPECT_EQ(*dump.description.find("fattr.dsdo$"), FieldValue("d"s));
    // The last of the twelve bytes. If one of the five texts before them were read wrongly, this
    // value would shift.
    EXPECT_EQ(*dump.description.find("fattr.cosn"), FieldValue(int32_t{8}));
    // Kind-0 files skip items of other kinds with their length, header items too.
    ASSERT_EQ(dump.items.size(), 2u);
    // Six bytes: "f1" with its NUL makes three, and "zeros 3" adds the rest. The header item C
    // that stands before it in the file has left no entry.
    EXPECT_EQ(dump.items[0].record, "f1\0\0\0\0"s);
    EXPECT_EQ(dump.items[1].kind, kChoiceItem);
}

// The form section comes last and an unknown section stands between the known ones, so a reader
// that relied on a fixed order or number of sections would fail.
const std::string kSectioned =
    "kind 3\ndump-word 77\n"
    "section flds\nsection other raw \"ignored\"\nsection doma\nsection form\n"
    "description byte 1 byte 2 byte 3 byte 4 byte 5 byte 6 byte 7 byte 8 byte 9\n"
    "dump-field \"one\" zeros 4\n"
    "dump-field \"two\"\n"
    "domain raw \"d1\"\n"
    "domain raw \"\"\n";

TEST(FormFiles, ASectionedDumpFindsItsSectionsInAnyOrder) {
    const std::string bytes = formgen(kSectioned);
    const auto file = ok<FormDumpFile>(read_form_dump(bytes, "F_FORM:s", 0));
    const auto& dump = std::get<SectionedDumpFile>(file);
    EXPECT_EQ(dump.kind, 3);
    EXPECT_EQ(dump.dump_word, 77);
    ASSERT_EQ(dump.sections.size(), 4u);
    // A tag holds four characters, so "other" is stored as "othe". The unknown section stays in
    // the list, though its content is not used.
    EXPECT_EQ(dump.sections[1].tag, "othe");
    EXPECT_EQ(*dump.description.find("fattr.ftype"), FieldValue(int32_t{1}));
    EXPECT_EQ(*dump.description.find("fattr.ocdb"), FieldValue(int32_t{4}));
    EXPECT_EQ(*dump.description.find("fattr.horizontal"), FieldValue(int32_t{9}));
    EXPECT_EQ(dump.field_count, 2);
    ASSERT_EQ(dump.field_records.size(), 2u);
    // Records keep their own lengths: "one" with its NUL and four zeros takes eight bytes, while
    // "two" with its NUL takes four.
    EXPECT_EQ(dump.field_records[0], "one\0\0\0\0\0"s);
    EXPECT_EQ(dump.field_records[1], "two\0"s);
    ASSERT_TRUE(dump.domain_block);
    // Each domain record follows a two-byte big-endian length: 2 and "d1", then 0 for the empty
    // record. The literal is split after \x02 because the characters d1 are hexadecimal digits and
    // would otherwise be taken into the escape.
    EXPECT_EQ(*dump.domain_block,
              "\0\x02"
              "d1\0\0"s);

    // Only the form section is required. Without sections for fields and domains the dump is still
    // read.
    const std::string kind4 = formgen("kind 4\nsection form\ndescription zeros 9\n");
    EXPECT_EQ(std::get<SectionedDumpFile>(ok<FormDumpFile>(read_form_dump(kind4, "F_FORM:s", 0))).kind, 4);
}

TEST(FormFiles, ADumpWithoutFormSectionIsRefused) {
    // The field section alone is sound, but without the form section there is no description, and
    // the reader reports this with a message of its own instead of the one for damaged files.
    const std::string bytes = formgen("kind 3\nsection flds\ndump-field \"one\"\n");
    EXPECT_EQ(error_of(read_form_dump(bytes, "F_FORM:s", 0)), "Error:No form section in formdump 'F_FORM:s'");
}

TEST(FormFiles, ADomainBlockWithFewerRecordsThanAskedForEnds) {
    const std::string block =
        "\0\x02"
        "\0\0"s;
    ByteReader domains(block);
    UnpackedRecord extra(RecordLayout::kField78Block);
    // The length 2 agrees with the bytes present, yet two bytes cannot fill the record, so the
    // call returns false although the block has not run out.
    EXPECT_FALSE(next_domain_record(domains, extra));
    // The length 0x0d is 13: six bytes for the characters and empty texts, four for the long and
    // three for the last members.
    const std::string whole = "\0\x0d"s + "cAB\0\0\0"s + "\0\0\0\x07"s + "\x09\0\0"s;
    ByteReader one(whole);
    EXPECT_TRUE(next_domain_record(one, extra));
    // The first call has consumed the whole block, so asking once more gives false and not the
    // same record again.
    EXPECT_FALSE(next_domain_record(one, extra));
}

// A menu item's entry: number, label, kind, program, submenu, slot, third text, foreground, background.
std::string menu_item(int row, int column, std::string_view number, std::string_view label) {
    // Quoted texts get a closing NUL, raw ones do not, which makes "p" a single character. The
    // number is passed as a text because the entry packs it in decimal digits.
    return "field " + std::to_string(row) + " " + std::to_string(column) + " 2 \"" + std::string(number) + "\" \"" +
           std::string(label) + "\" raw \"p\" \"prog\" \"sub\" byte 3 \"third\" byte 7 byte 1\n";
}

TEST(FormFiles, AMenuFileGivesItsBackgroundHeaderItemsChoiceAndItems) {
    const std::string bytes = formgen("kind menu\n"s + kHeader16 +
                                      "screen 2 3 4 \"Main ->\"\nmenu-item \"Close\"\n"
                                      "item 0 40 0x0102 0 U\nchoice 20 5 2 raw \"xy\"\n" +
                                      menu_item(4, 6, "12", "Open") + menu_item(5, 6, "3", "Quit"));
    const auto menu = ok<MenuFile>(read_menu_file(bytes, "F_MENU:m", 0));
    ASSERT_EQ(menu.background.size(), 2u);
    // The three different numbers of "screen 2 3 4" fix the order: column, row, attribute. The
    // screen lines of the classic form could not show this, as they have 2 for both column and row
    // in one of them.
    EXPECT_EQ(menu.background[0].column, 2);
    EXPECT_EQ(menu.background[0].row, 3);
    EXPECT_EQ(menu.background[0].attribute, 4);
    EXPECT_EQ(menu.background[0].text, "Main ->");
    // A menu-item line ends up in the background, not among the entries, which come from the field
    // lines.
    EXPECT_EQ(menu.background[1].text, "Close");
    ASSERT_EQ(menu.header_items.size(), 1u);
    EXPECT_EQ(menu.header_items[0].kind, 'U');
    // The two bytes differ, so a reader that swapped them would give 0x0201.
    EXPECT_EQ(menu.header_items[0].length, 0x0102);
    ASSERT_TRUE(menu.choice);
    EXPECT_EQ(menu.choice->row, 20);
    EXPECT_EQ(menu.choice->column, 5);
    ASSERT_EQ(menu.entries.size(), 2u);
    EXPECT_EQ(menu.entries[0].row, 4);
    EXPECT_EQ(menu.entries[0].column, 6);
    // The number has become an integer, 12, and the kind a text of one character. The values stand
    // in the order in which the entry is packed.
    const std::vector<FieldValue> expected{12, "Open"s, "p"s, "prog"s, "sub"s, 3, "third"s, 7, 1};
    EXPECT_EQ(menu.entries[0].entry.values, expected);
    EXPECT_EQ(std::get<std::string>(menu.entries[1].entry.values[1]), "Quit");
}

// Each of these is a sound file made to hold more than the readers' areas, or more than it announces.
TEST(FormFiles, SwollenFilesAreRefused) {
    // One item more than the limit of 256, each kept short so that the area for item records is
    // not filled first.
    std::string many_items = "kind menu\n"s + kHeader16;
    for (int i = 0; i < 257; ++i)
        many_items += "field 1 1 2 \"1\" \"\" raw \"p\" \"\" \"\" byte 0 \"\" byte 0 byte 0\n";
    std::string long_texts = "kind menu\n"s + kHeader16;
    // Eight texts of 250 characters make 2000 and still fit into 2048 bytes; the ninth exceeds
    // them.
    for (int i = 0; i < 9; ++i) long_texts += "menu-item \"" + std::string(250, 'm') + "\"\n";
    std::string long_records = "kind menu\n"s + kHeader16;
    // A record takes 252 bytes here, 231 of them for the label with its NUL. Sixteen records make
    // 4032 bytes and fit into 4096, the seventeenth makes 4284.
    for (int i = 0; i < 17; ++i) long_records += menu_item(1, 1, "1", std::string(230, 'r'));
    const std::string long_description = "kind 2\ndescription \"" + std::string(520, 'd') + "\"\n";
    // Most lengths lie just past a limit: "f" with its NUL and 1015 zeros make 1017 bytes against
    // 1016. In the kind 0 case three texts stand where five are read, so the fourth and fifth take
    // five of the twelve bytes and only seven are left for twelve members. This is reported before
    // the wrong field count.
    const std::pair<std::string, std::string> forms[] = {
        {long_description, "description longer than 512 bytes"},
        {"kind 2\n"s + kHeader16 + "field 1 1 1 \"f\" zeros 1015\n", "field record longer than 1016 bytes"},
        {"kind 2\n"s + kHeader16 + "fields 1\nfield 1 1 1 \"a\"\nfield 1 1 1 \"b\"\n",
         "more fields than the header announces"},
        {"kind 2\n"s + kHeader16 + "fields 2\nfield 1 1 1 \"a\"\n", "fewer fields than the header announces"},
        {"kind 0\n"s + kHeader16 + "fields 0\nfield 1 1 1 \"a\"\n", "description does not hold its record"},
        {"kind 3\nsection form\ndescription zeros 9\nsection flds\ndump-field zeros 1025\n",
         "field record longer than 1024 bytes"},
        {"kind 3\nsection form\ndescription zeros 9\nsection flds\ndump-field zeros 4\nfields 2\n",
         "cut short in the fields"},
        {"kind 3\nentry-size 11\nsection form\n", "section entries shorter than 12 bytes"},
        {"kind 3\nsection form size 20\n", "form section shorter than its head"},
        {"kind 4\nsection form\ndescription zeros " + std::to_string(kMaxDescriptionBytes + 1) + "\n",
         "description longer than 512 bytes"},
    };
    for (const auto& [description, fault] : forms) {
        const std::string bytes = formgen(description);
        const std::string expected = "Error:Damaged form file 'F_FORM:x' (" + fault + ")";
        // The second byte is the low half of the special, 0x03 in a classic form's 0x1803. A dump
        // of kind 0 can have the same special, so the description must decide too.
        if (bytes[1] == '\x03' && description.starts_with("kind 2"))
            EXPECT_EQ(error_of(read_classic_form(bytes, "F_FORM:x", 0)), expected) << description;
        else
            EXPECT_EQ(error_of(read_form_dump(bytes, "F_FORM:x", 0)), expected) << description;
    }
    // A background text alone does not make a menu, hence "no menu items". In the last case the
    // record ends after the label, before the rest of the entry.
    const std::pair<std::string, std::string> menus[] = {
        {many_items, "more than 256 items"},
        {long_texts, "background texts longer than 2048 bytes"},
        {long_records, "item records longer than 4096 bytes"},
        {"kind menu\n"s + kHeader16 + "fields 1\n" + menu_item(1, 1, "1", "a") + menu_item(1, 1, "2", "b"),
         "more items than the header announces"},
        {"kind menu\n"s + kHeader16 + "fields 2\n" + menu_item(1, 1, "1", "a"),
         "fewer items than the header announces"},
        {"kind menu\n"s + kHeader16 + "menu-item \"no items\"\n", "no menu items"},
        {"kind menu\n"s + kHeader16 + "field 1 1 2 \"1\" \"cut\"\n", "item record does not hold its entry"},
    };
    for (const auto& [description, fault] : menus) {
        EXPECT_EQ(error_of(read_menu_file(formgen(description), "F_MENU:x", 0)),
                  "Error:Damaged form file 'F_MENU:x' (" + fault + ")")
            << fault;
    }
}

// Every file that is cut short anywhere is refused: none of the readers takes a part of a file for the whole.
TEST(FormFiles, CutFilesAreRefusedWherever) {
    // The loops begin with the empty file and stop one byte before the full length, because the
    // complete bytes are a sound file. The length is printed to show where a cut went unnoticed.
    const std::string classic = formgen(kClassic);
    const std::string dump0 = formgen(
        "kind 0\n"
        "description \"D\" \"s\" \"d\" \"u\" \"v\" zeros 12\n"
        "data raw \"DATA\"\nscreen 0 0 0 \"B\"\nfield 1 1 10 \"f1\" zeros 3\n");
    const std::string sectioned = formgen(kSectioned);
    const std::string menu = formgen("kind menu\n"s + kHeader16 + "menu-item \"Open\"\n" + menu_item(1, 2, "7", "Go"));
    for (size_t length = 0; length < classic.size(); ++length)
        EXPECT_TRUE(std::holds_alternative<FormFileError>(read_classic_form(classic.substr(0, length), "f", 0)))
            << length;
    for (size_t length = 0; length < dump0.size(); ++length)
        EXPECT_TRUE(std::holds_alternative<FormFileError>(read_form_dump(dump0.substr(0, length), "f", 0))) << length;
    for (size_t length = 0; length < sectioned.size(); ++length)
        EXPECT_TRUE(std::holds_alternative<FormFileError>(read_form_dump(sectioned.substr(0, length), "f", 0)))
            << length;
    for (size_t length = 0; length < menu.size(); ++length)
        EXPECT_TRUE(std::holds_alternative<FormFileError>(read_menu_file(menu.substr(0, length), "m", 0))) << length;
}

TEST(FormFiles, FastFormsOfMode1AreLookedForFirstUnderTheirPaddedName) {
    // Without a mode, or with mode 2, there is a single candidate. Mode 1 puts another before it,
    // separated by a semicolon: the 13 characters are padded with blanks to 15 and a 0 is
    // appended.
    EXPECT_EQ(form_component("tdsls4100m000"), "F_FORM:tdsls4100m000");
    EXPECT_EQ(form_component("tdsls4100m000", 2), "F_FORM:tdsls4100m000");
    EXPECT_EQ(form_component("tdsls4100m000", 1), "F_FORM:tdsls4100m000  0;F_FORM:tdsls4100m000");
    // A name of 18 characters is already longer than the padding and is not shortened; it only
    // gets the 0.
    EXPECT_EQ(form_component("a23456789012345678", 1), "F_FORM:a234567890123456780;F_FORM:a23456789012345678");
}

TEST(FormFiles, AComponentThatCannotBeOpenedGivesItsErrorNumber) {
    const test::TemporaryDirectory directory;
    const std::string missing = directory.path("no_such_form");
    // 2 is ENOENT, the system's error number for a missing file.
    EXPECT_EQ(error_of(read_form_component(missing)), "Error 2 when opening '" + missing + "'");

    const std::string path = directory.write("form", formgen(kClassic));
    const auto bytes = read_form_component(path);
    ASSERT_TRUE(std::holds_alternative<std::string>(bytes)) << error_of(bytes);
    // The file holds NUL bytes, so this also checks that reading does not stop at the first of
    // them.
    EXPECT_EQ(std::get<std::string>(bytes), formgen(kClassic));
}

}  // namespace
}  // namespace tarv::builtins
