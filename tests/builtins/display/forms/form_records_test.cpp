/*
 * Checks how packed records are turned into values under the control of tables. A table lists the
 * members of a layout with type and flags, and the unpacker walks it while a ByteReader moves
 * through the bytes, so the bytes consumed matter as much as the values. Members that are not
 * packed take no bytes. The tests write the packed bytes by hand, cover conversions, text storage
 * and records cut short, and end with the names used for tracing form control.
 */
#include "builtins/display/forms/form_records.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace tarv::builtins {
namespace {

using namespace std::string_literals;

TEST(FormRecords, EveryTableHasTheFieldsOfItsLayout) {
    const std::pair<RecordLayout, size_t> sizes[] = {
        {RecordLayout::kMenuEntry, 9},
        {RecordLayout::kFormHeader16, 16},
        {RecordLayout::kFormHeader18, 18},
        {RecordLayout::kShortFormHeader, 10},
        {RecordLayout::kSecondShortFormHeader, 10},
        {RecordLayout::kField55, 55},
        {RecordLayout::kField58, 58},
        {RecordLayout::kField78, 78},
        {RecordLayout::kField78Block, 11},
        {RecordLayout::kField80, 80},
        {RecordLayout::kField80Block, 11},
    };
    // The layout is printed as a number because a scoped enumeration has no stream output of its
    // own.
    for (const auto& [layout, size] : sizes) EXPECT_EQ(record_table(layout).size(), size) << int(layout);

    // Single positions are checked in addition to the sizes, since two members that changed places
    // would leave the size as it is. The same member lies at 66 in this table and at 22 in the one
    // with 78 fields.
    const auto field80 = record_table(RecordLayout::kField80);
    EXPECT_EQ(field80[22].variable, "attr.cmes$");
    EXPECT_EQ(field80[66].variable, "attr.message$");
    EXPECT_EQ(field80[79].variable, "attrdf.adju");
    EXPECT_EQ(field80[79].type, PackedType::kCharacter);
    EXPECT_EQ(record_table(RecordLayout::kField78)[22].variable, "attr.message$");
    EXPECT_EQ(record_table(RecordLayout::kField55)[1].flags, 0x3c0);
    EXPECT_EQ(record_table(RecordLayout::kMenuEntry)[0].type, PackedType::kByteText);
}

TEST(FormRecords, EachPackedTypeUnpacksInItsForm) {
    // The menu entry: byte as decimal text, text, character, text, text, byte, text, byte, byte.
    const std::string packed = "12\0First\0F\0help\0\x07zoom\0\x01\xff"s;
    UnpackedRecord entry(RecordLayout::kMenuEntry);
    ByteReader reader(packed);
    ASSERT_TRUE(frm_record_unpack(entry, reader));
    // The values alone would not show bytes left over. At the end of the input, the table has
    // accounted for each of them.
    EXPECT_TRUE(reader.at_end());
    EXPECT_EQ(entry.values[0], FieldValue(int32_t{12}));
    EXPECT_EQ(entry.values[1], FieldValue("First"s));
    EXPECT_EQ(entry.values[2], FieldValue("F"s));
    EXPECT_EQ(entry.values[3], FieldValue(""s));
    EXPECT_EQ(entry.values[5], FieldValue(int32_t{7}));
    // Bytes are unsigned: 0xff gives 255 and not -1.
    EXPECT_EQ(entry.values[8], FieldValue(int32_t{255}));

    // The optional block holds a type-9 number, and a field that it does not pack.
    const std::string block = "cAB\0\0\0"s + "\0\0\x01\0"s + "\x09\0\0"s;
    UnpackedRecord extra(RecordLayout::kField80Block);
    ByteReader block_reader(block);
    ASSERT_TRUE(frm_record_unpack(extra, block_reader));
    EXPECT_EQ(*extra.find("attr.conv"), FieldValue("A"s));
    // This member is in the table but takes no bytes. If it did, the number after it would be read
    // from the wrong place.
    EXPECT_EQ(*extra.find("attr.dbase"), FieldValue());
    // The four bytes 00 00 01 00 are read with the highest first, which gives 256.
    EXPECT_EQ(*extra.find("attr.divf"), FieldValue(int32_t{256}));
    EXPECT_EQ(*extra.find("attr.rndm"), FieldValue(int32_t{9}));
}

TEST(FormRecords, ShortsAndLongsAreBigEndianAndDecimalTextTakesACommaPoint) {
    UnpackedRecord field(RecordLayout::kField58);
    // name, element 01 02, a text, domain, three characters, inpfld, ille, lega, rang, inpc, nowait, deflt,
    // oformat, a text, minlen, difl, maxlen, multioccur, zoomcode, zoomsession, zoomreturn, formpos, dorp, wait,
    // message, mgui, prop, cf, echo, color, seqnr, divf, rndm, mxdl, diga, itfo, domm, refpath, mandatory, sttp.
    const std::string packed =
        "tccom001.cuno\0\x01\x02\0dom\0abc\x03\0\0\0\0\0\0\0\0\xff\xfe\x01\x00\x10\x02\x03\0\0\x04\x05\x06"
        "msg\0\x07\x08\x09\x0a\x0b\x0c"
        "3,5\0\x0d\x0e\x00\x20\0\0ref\0\x01\x02"s;
    ByteReader reader(packed);
    ASSERT_TRUE(frm_record_unpack(field, reader));
    EXPECT_TRUE(reader.at_end());
    EXPECT_EQ(*field.find("fattr.currfld$"), FieldValue("tccom001.cuno"s));
    // The bytes 01 02 give 1 * 256 + 2 = 258; in the opposite order they would give 513.
    EXPECT_EQ(*field.find("attr.element"), FieldValue(int32_t{258}));
    EXPECT_EQ(*field.find("attr.domain$"), FieldValue("dom"s));
    EXPECT_EQ(*field.find("attr.conv"), FieldValue("b"s));
    EXPECT_EQ(*field.find("attr.inpfld"), FieldValue(int32_t{3}));
    // Shorts are signed, so ff fe is -2 and not 65534.
    EXPECT_EQ(*field.find("attr.minlen"), FieldValue(int32_t{-2}));
    EXPECT_EQ(*field.find("attr.maxlen"), FieldValue(int32_t{16}));
    EXPECT_EQ(*field.find("attr.message$"), FieldValue("msg"s));
    // The table holds this member as text, so the comma is kept and nothing is converted.
    EXPECT_EQ(*field.find("attr.divf$"), FieldValue("3,5"s));
    EXPECT_EQ(*field.find("attr.diga"), FieldValue(int32_t{32}));
    EXPECT_EQ(*field.find("attr.refpath"), FieldValue("ref"s));
    EXPECT_EQ(*field.find("attr.sttp"), FieldValue(int32_t{2}));
    // Fields that the file does not hold keep their values, texts among them becoming empty.
    EXPECT_EQ(*field.find("attr.id"), FieldValue());
    EXPECT_EQ(*field.find("attr.enum.mask$"), FieldValue(""s));
}

TEST(FormRecords, DecimalTextsTakeEitherPointAndSkippedTextsAreStepped) {
    // The first four entries take bytes from the record, the last two do not. The entry with
    // kSkipText steps over one text before it reads its own.
    const FieldDescriptor table[] = {
        {PackedType::kDouble, kPacked, {}},
        {PackedType::kDouble, kPacked, {}},
        {PackedType::kLongText, kPacked | kSkipText, {}},
        {PackedType::kByteText, kPacked, {}},
        {PackedType::kLong, 0, {}},
        {PackedType::kTextPointer, 0, {}},
    };
    // The blank before 300 also keeps the digits out of the escape, as \030 would be one octal
    // character. Leading blanks are accepted in numbers.
    const std::string packed = "3,5\0 -2.25\0skipped\0-7\0 300\0"s;
    std::vector<FieldValue> values(std::size(table));
    // Set beforehand to show that unpacking leaves an unpacked number alone.
    values[4] = int32_t{9};
    ByteReader reader(packed);
    ASSERT_TRUE(frm_record_unpack(table, values, reader));
    EXPECT_TRUE(reader.at_end());
    EXPECT_EQ(values[0], FieldValue(3.5));
    EXPECT_EQ(values[1], FieldValue(-2.25));
    // The text "skipped" was passed over, and the value comes from the "-7" behind it.
    EXPECT_EQ(values[2], FieldValue(int32_t{-7}));
    // Only the low byte of the decimal number is kept: 300 - 256 = 44.
    EXPECT_EQ(values[3], FieldValue(int32_t{300 & 0xff}));
    EXPECT_EQ(values[4], FieldValue(int32_t{9}));
    // In contrast to the number above, an unpacked text becomes an empty text and does not stay
    // without a value.
    EXPECT_EQ(values[5], FieldValue(""s));
}

TEST(FormRecords, DecimalLongsWrapThroughThirtyTwoBitsAndBeyondSixtyFourAreZero) {
    const FieldDescriptor table[] = {{PackedType::kLongText, kPacked, {}}};
    // 4294967297 is 2^32 + 1 and leaves 1, and 2147483648 is 2^31 and becomes the smallest
    // int32_t. 1e19 lies beyond the 64-bit limit of about 9.2e18 and gives 0, as does a text that
    // is no number.
    const std::pair<std::string, int32_t> cases[] = {{"4294967297", 1}, {"-1", -1},    {"2147483648", INT32_MIN},
                                                     {"1e19", 0},       {"-1e300", 0}, {"x", 0}};
    for (const auto& [text, expected] : cases) {
        std::vector<FieldValue> values(1);
        const std::string packed = text + '\0';
        ByteReader reader(packed);
        ASSERT_TRUE(frm_record_unpack(table, values, reader)) << text;
        EXPECT_EQ(values[0], FieldValue(expected)) << text;
    }
}

TEST(FormRecords, EmptyTextsTakeNoTextAreaAndAFullAreaFailsTheRecord) {
    const std::string packed = "1\0abc\0X\0\0\0\0\0\0\0"s;
    TextArea area(5);
    UnpackedRecord entry(RecordLayout::kMenuEntry);
    ByteReader reader(packed);
    ASSERT_TRUE(frm_record_unpack(entry, reader, &area));
    // Only "abc" with its NUL is counted, four bytes. The decimal number, the single character and
    // the empty texts take nothing from the area.
    EXPECT_EQ(area.used(), 4u);

    UnpackedRecord second(RecordLayout::kMenuEntry);
    ByteReader again(packed);
    // The area is shared and one byte is left in it, while "abc" needs four. The record fails
    // although its own bytes are complete.
    EXPECT_FALSE(frm_record_unpack(second, again, &area));
}

TEST(FormRecords, ARecordCutAnywhereFails) {
    const std::string packed = "12\0First\0F\0help\0\x07zoom\0\x01\xff"s;
    // Covers the empty input up to one byte less than the record. As the last member is the final
    // byte, even the longest of these must fail.
    for (size_t length = 0; length < packed.size(); ++length) {
        UnpackedRecord entry(RecordLayout::kMenuEntry);
        ByteReader reader(std::string_view(packed).substr(0, length));
        EXPECT_FALSE(frm_record_unpack(entry, reader)) << length;
    }
}

TEST(FormRecords, TheOptionalBlockIsReadOnlyForFieldsWithoutDomain) {
    // 80-field record with every packed field empty or zero: 1 + 2 + ... as the table packs them.
    std::string record;
    for (const FieldDescriptor& field : record_table(RecordLayout::kField80)) {
        // Members that are not packed must add no bytes here, or the later ones would be shifted.
        if (!(field.flags & kPacked)) continue;
        switch (field.type) {
            case PackedType::kShort: record += "\0\0"s; break;
            case PackedType::kLong: record += "\0\0\0\0"s; break;
            case PackedType::kCharacter:
            case PackedType::kByte: record += '\0'; break;
            default: record += field.variable == "attr.domain$" ? "\0"s : "t\0"s;
        }
    }
    // The first two bytes announce 13, the length of the record behind them. What follows belongs
    // to the next record and must be left unread.
    const std::string extra = "\0\x0d"s + "cAB\0\0\0"s + "\0\0\0\x07"s + "\x09\0\0"s + "\x09\0\0tail"s;
    UnpackedRecord field(RecordLayout::kField80), block(RecordLayout::kField80Block);
    ByteReader packed(record), extras(extra);
    ASSERT_TRUE(frm_unpack_field_with_block(field, block, packed, &extras));
    EXPECT_EQ(*block.find("attr.divf"), FieldValue(int32_t{7}));
    // The reader stands exactly behind the announced 13 bytes, ready for the next field's record.
    EXPECT_EQ(extras.rest(), "\x09\0\0tail"s);

    // 0x20 announces 32 bytes, but only two follow, so the call fails although the field record
    // itself is complete.
    const std::string short_extra = "\0\x20"s + "c\0"s;
    ByteReader again(record), cut(short_extra);
    EXPECT_FALSE(frm_unpack_field_with_block(field, block, again, &cut));
}

TEST(FormRecords, TheTraceNameOfFormControlNamesItsSubcommand) {
    // Subcommands 1 and 41 have names, while -1, 0 and 42 give the bare name. Numbers in between
    // without a name, such as 13, are shown with a question mark. Known names are padded with
    // blanks to 18 characters after the prefix.
    const std::pair<int32_t, const char*> cases[] = {
        {-1, "form.control"},
        {7, "form.control.next.field        "},
        {13, "form.control.?(13)"},
        {37, "form.control.?(37)"},
        {41, "form.control.pop.frm.stat      "},
        {1, "form.control.first.form        "},
        {0, "form.control"},
        {42, "form.control"},
    };
    // One object serves the whole loop, because it remembers the last name given.
    FormControlTraceNames names;
    for (const auto& [subcommand, name] : cases) {
        EXPECT_EQ(names.name(0, subcommand), name) << subcommand;
        // Returns the name stored by the call before it; the 5 has no influence on the result.
        EXPECT_EQ(names.name(FormControlTraceNames::kLastName, 5), name) << subcommand;
        EXPECT_EQ(names.name(FormControlTraceNames::kBareName, 5), "form.control");
    }
}

}  // namespace
}  // namespace tarv::builtins
