/*
 * Turns objects into images with write_object_file, reads them back, and compares the result with
 * the object, with literal bytes or with the expected fault. Most tests start from a fresh
 * sample_object(), change what they are about and pass through read_back, so they share no state.
 * Damaged images are made by patching a good one at fixed offsets. What the checksum does not
 * cover is left to verify_layout, which needs the image as well as the header that was read from
 * it.
 */
#include "object/codec.h"

#include <gmock/gmock.h>

#include <set>

#include "object/sample/sample_object.h"
#include "object/verifier.h"
#include "util/bytes.h"

namespace tarv::object {
namespace {

using namespace flag;
using namespace std::string_literals;
using test::sample_object;

// Returns a value, so it can use only the EXPECT form. The message is built only on failure, so
// `fault` is not dereferenced when it is empty.
ObjectFile read_back(const std::string& image) {
    ObjectFile object;
    const auto fault = read_object_file(image, object);
    EXPECT_FALSE(fault) << fault->text;
    return object;
}

// Gives the raw bytes of one section. The extents are taken from the header read back from the
// image, because writing is what lays the sections out.
std::string section_bytes(const ObjectFile& object, Section section) {
    const std::string image = write_object_file(object).image;
    const SectionExtent extent = read_back(image).header.section(section);
    return image.substr(extent.start, extent.size);
}

TEST(Codec, BothFormatsGiveBackWhatWasWritten) {
    for (const Release release : {Release::k61, Release::k72}) {
        ObjectFile written = sample_object();
        written.header.relno = release;
        written.prototypes[0].state.declared = release == Release::k61;
        const std::string image = write_object_file(written).image;
        const ObjectFile read = read_back(image);

        EXPECT_EQ(read.header.magic, kDllMagic);
        EXPECT_EQ(read.header.count_extern, 1u);
        // The stored checksum must equal the one computed anew from the finished image.
        EXPECT_EQ(read.header.checksum, checksum_of(image, read.header));
        EXPECT_EQ(read.prototypes, written.prototypes);
        EXPECT_EQ(read.symbols, written.symbols);
        EXPECT_EQ(read.functions, written.functions);
        EXPECT_EQ(read.strings, written.strings);
        // Writing the object that was read must give the same bytes, which also covers whatever
        // the comparisons above do not look at.
        EXPECT_EQ(write_object_file(read).image, image);
    }
}

// A name that the format does not keep comes back empty and is no fault. The same object keeps the
// name "main" in the newer format and loses it in 61, while "other" survives in both.
TEST(Codec, NamesAreStoredOnlyWhereTheFormatKeepsThem) {
    ObjectFile object = sample_object();
    object.header.object_flags = 0;
    EXPECT_EQ(read_back(write_object_file(object).image).functions[0].name, "main");

    object.header.relno = Release::k61;
    const ObjectFile read = read_back(write_object_file(object).image);
    EXPECT_EQ(read.functions[0].name, "");
    EXPECT_EQ(read.functions[2].name, "other");
    EXPECT_EQ(read.symbols[0].name, "total");
    EXPECT_EQ(read.symbols[1].name, "");
}

// A record starts with a flag word of four bytes, high byte first, which also tells the width of
// the sizes: one byte up to 255, two from 256 (0x0800 set), four from 65536 (0x1000 set). A string
// with a domain takes two bytes even for 7. An array puts the number of its sizes first; {10, 3,
// 4} is stored as 3, 10, 4, 3, the string length and then the dimensions from the innermost
// outwards.
TEST(Codec, SymbolRecordsHaveTheNarrowestSizesInnermostFirst) {
    // The `s` suffix keeps the zero bytes inside the literals. "b\0" stands in a literal of its
    // own because `b` is a hex digit and would otherwise be read as part of \x09.
    const std::pair<Symbol, std::string> cases[] = {
        {{.flags = kString, .sizes = {255}}, "\0\0\0\4\xFF"s},
        {{.flags = kString, .sizes = {256}}, "\0\0\x08\4\1\0"s},
        {{.flags = kString, .sizes = {65536}}, "\0\0\x10\4\0\1\0\0"s},
        {{.flags = kString, .sizes = {7}, .domain = 1}, "\0\0\x08\4\0\7"s},
        {{.flags = kString | kArray, .sizes = {10, 3, 4}}, "\0\0\0\x14\3\x0A\4\3"s},
        {{.flags = kLong | kArray, .sizes = {2, 256}}, "\0\0\x08\x11\2\1\0\0\2"s},
        {{.flags = kEnum | kStatic | kIdentName}, "\0\0\0\1"s},
        {{.flags = kBoolean | kGlobal, .name = "b"},
         "\0\1\0\x09"
         "b\0"s},
        {{.flags = kExtended, .extension = "t"}, "\0\2\0\0\0\0\0\2t\0"s},
    };
    for (const auto& [symbol, bytes] : cases) {
        ObjectFile object;
        // The symbol with domain 1 refers to this single entry, since domain numbers count from
        // one.
        object.domains = {"tcname"};
        object.symbols = {symbol};
        EXPECT_EQ(section_bytes(object, Section::kSymbols), bytes) << symbol.flags;
    }
}

// An extended function entry is kept, with its data, where it stands, and the entries and sections after it are read.
TEST(Codec, AnExtendedFunctionEntryIsReadPastAndKept) {
    ObjectFile written = sample_object();
    written.functions.insert(written.functions.begin() + 2, {.name = "ext", .extension = "ab\0c"s});
    // The two entries before it take 27 bytes. The 16 compared are the flag word, the length 4,
    // the four bytes of data with a zero among them, and the name with its terminator. The length,
    // not a zero byte, ends the data.
    EXPECT_EQ(section_bytes(written, Section::kFunctions).substr(27, 16), "\0\2\2\0\0\0\0\4ab\0cext\0"s);

    const ObjectFile read = read_back(write_object_file(written).image);
    EXPECT_EQ(read.functions, written.functions);
    EXPECT_EQ(read.builtins, written.builtins);
    EXPECT_EQ(read.idents, written.idents);
    EXPECT_FALSE(verify(read));
}

// The fixed header is 182 bytes long. The newer format adds two words, so sections start at 190,
// and from version 1000 a third word for the version itself, which gives 194. A version below
// that, such as 950, goes into obj_revision, which is otherwise 1.
TEST(Codec, TheToolsInterfaceVersionDecidesTheExtendedHeader) {
    struct Case {
        Release release;
        int tiv;
        uint32_t revision, first_section;
    };
    for (const Case c : {Case{Release::k61, 0, 1, 182}, {Release::k72, 950, 950, 190}, {Release::k72, 1200, 1, 194}}) {
        ObjectFile object;
        object.header.relno = c.release;
        object.header.set_tiv(c.tiv);
        const std::string image = write_object_file(object).image;
        const Header header = read_back(image).header;
        EXPECT_EQ(header.obj_revision, c.revision);
        // A version of 0 is read back as 1.
        EXPECT_EQ(header.tiv(), std::max(c.tiv, 1));
        EXPECT_EQ(header.section(Section::kPrototypes).start, c.first_section);
        // An object without descriptions still ends in their block: the length 6 in four bytes,
        // then six zero bytes.
        EXPECT_THAT(image, testing::EndsWith("\0"
                                             "\0\0\0\6\0\0\0\0\0\0"s));
    }
}

// An extension of version 2 is decisive in the newer format and counts as at least 1000, so 950
// gives 1000. Otherwise obj_revision is used, if it reaches 1000 in the newer format or 900 in 61;
// below that the answer is -1. In 61 the extension is ignored, as the last case shows with 1200
// there and 899 in the revision.
TEST(Codec, TheToolsInterfaceVersionOfAnObjectComesFromWhereItsHeaderKeepsIt) {
    struct Case {
        Release release;
        uint32_t extension_version, tiv, revision;
        int32_t expected;
    };
    for (const Case c : {Case{Release::k72, 2, 1200, 1, 1200},
                         {Release::k72, 2, 950, 1, 1000},
                         {Release::k72, 1, 0, 1000, 1000},
                         {Release::k72, 1, 0, 999, -1},
                         {Release::k61, 1, 0, 900, 900},
                         {Release::k61, 2, 1200, 899, -1}}) {
        Header header;
        header.relno = c.release;
        header.extension = {c.extension_version, 0, c.tiv};
        header.obj_revision = c.revision;
        EXPECT_EQ(object_tiv(header), c.expected) << c.extension_version << " " << c.tiv << " " << c.revision;
    }
}

TEST(Codec, TheFlagTableOfThe61FormatIsFixed) {
    const auto table = b_flags();
    ASSERT_EQ(table.size(), 238u);
    // With 206 different values in 238 places, 32 entries repeat an earlier one, so b_flags_index
    // has to settle on one place for such a value.
    EXPECT_EQ(std::set(table.begin(), table.end()).size(), 206u);
    // The flags are written in octal.
    const std::pair<int, uint32_t> known[] = {{3, 021},      {18, 04021},   {70, 02054},    {71, 064},
                                              {122, 0204},   {191, 01010},  {192, 010021},  {216, 010064},
                                              {220, 010004}, {236, 012054}, {237, 01000011}};
    for (const auto& [index, flags] : known) EXPECT_EQ(b_flags_index(flags), index);
}

// The writer goes on after the first fault and reports both, but hands out no partial image. The
// boolean's flags are reported with kLong added, and 65536 doubles are one more than a 16-bit
// count can hold.
TEST(Codec, WhatDoesNotFitGivesFaultsAndNoImage) {
    ObjectFile object = sample_object();
    object.header.relno = Release::k61;
    object.symbols[4].flags = kBoolean;
    object.doubles.resize(65536, "1.0");
    const WriteResult result = write_object_file(object);
    EXPECT_EQ(result.image, "");
    ASSERT_EQ(result.faults.size(), 2u);
    EXPECT_EQ(result.faults[0].symbol, 4u);
    EXPECT_EQ(result.faults[0].flags, kBoolean | kLong);
    EXPECT_EQ(result.faults[1].kind, WriteFault::Kind::kTooLarge);
}

TEST(Codec, HeaderFaultsAreToldApart) {
    using enum ReadFault::Kind;
    const std::string good = write_object_file(sample_object()).image;
    // Changes one byte of a good image and returns the kind of fault. value() throws if the image
    // was read after all, so a fault that is missed cannot pass.
    const auto fault_with = [&](size_t offset, char byte) {
        std::string image = good;
        image[offset] = byte;
        ObjectFile object;
        return read_object_file(image, object).value().kind;
    };
    Header header;
    // One byte less than the fixed header.
    EXPECT_EQ(read_object_header(good.substr(0, 181), header).value().kind, kShortHeader);
    EXPECT_EQ(fault_with(1, 'x'), kNotAnObject);
    EXPECT_EQ(fault_with(15, 62), kUnknownRelease);
    // Byte 185 is the low byte of the extension's version word, which starts at 182.
    EXPECT_EQ(fault_with(185, 3), kUnknownExtension);
    // The section table starts at 48, so this sets the top byte of the first section's start and
    // moves it more than 16 million bytes out, past the end of the image.
    EXPECT_EQ(fault_with(48, 1), kDamaged);
    EXPECT_EQ(fault_with(67, 0), kUnknownDll);
}

TEST(Codec, EveryChangedByteIsRefusedOrShowsInTheChecksum) {
    const std::string good = write_object_file(sample_object()).image;
    const Header header = read_back(good).header;
    const SectionExtent last = header.section(Section::kIdents);
    for (size_t offset = 0; offset < good.size(); ++offset) {
        // The sum covers the fixed header and everything from the first section to the end of the
        // last. The extended header and the descriptions lie outside it, so a change there must
        // leave the checksum matching.
        const bool is_summed =
            offset < kHeaderSize || (offset >= header.sections[0].start && offset < last.start + last.size);
        for (const int mask : {0x01, 0x10, 0xFF}) {
            std::string image = good;
            image[offset] ^= mask;
            ObjectFile object;
            if (read_object_file(image, object)) continue;
            // A change in the section table moves the very ranges that are summed, so `is_summed`,
            // worked out from the good header, says nothing about it. Such images still go through
            // the verifier.
            const bool is_in_table = offset >= 48 && offset < 178;
            if (!is_in_table) {
                EXPECT_EQ(object.header.checksum != checksum_of(image, object.header), is_summed) << offset;
            }
            // Whatever was read, the verifier must get through it.
            (void)verify(object);
        }
    }
}

std::string image_with_tiv(Release release, int tiv) {
    ObjectFile object = sample_object();
    object.header.relno = release;
    object.header.set_tiv(tiv);
    return write_object_file(object).image;
}

// The reader accepts all of these images, and only verify_layout tells them apart. The extended
// header has its version at 182, the number of bytes that follow at 186, and the tools interface
// version at 190 if there is one.
TEST(Layout, WhatTheChecksumLeavesOutMustBeAsAWriterMakesIt) {
    const auto patched = [](std::string image, size_t offset, uint32_t value) {
        ByteWriter(image).patch<uint32_t>(offset, value);
        return image;
    };
    const std::string extended = image_with_tiv(Release::k72, 1200);
    const std::string plain = image_with_tiv(Release::k72, 950);
    // The descriptions begin right behind the last section, with their own length in four bytes.
    // One more or one less than that length no longer meets the end of the file.
    const size_t descriptions = read_back(extended).header.section(Section::kIdents).start +
                                read_back(extended).header.section(Section::kIdents).size;
    const uint32_t block = ByteReader(std::string_view(extended).substr(descriptions)).read<uint32_t>();
    // An empty `fault` marks an image that must be accepted. Setting 4 at 186 in the plain image
    // moves the expected start of section 0 to 194, while its sections still begin at 190.
    const struct {
        std::string image;
        const char* fault;
    } cases[] = {
        {extended, ""},
        {plain, ""},
        {image_with_tiv(Release::k61, 0), ""},
        {patched(extended, 182, 1), ""},  // a version 1 header whose four bytes are skipped
        {patched(extended, 182, 0), "extended header of version 0"},
        {patched(extended, 186, 5), "no compiler writes"},
        {patched(extended, 190, 999), "no compiler writes"},
        {patched(extended, 190, 0x80000000), "no compiler writes"},
        {patched(plain, 186, 4), "section 0 is out of its place"},
        {patched(extended, descriptions, block + 1), "descriptions do not end the file"},
        {patched(extended, descriptions, block - 1), "descriptions do not end the file"},
        {extended + '\0', "descriptions do not end the file"},
        {extended.substr(0, extended.size() - 1), "descriptions do not end the file"},
    };
    for (const auto& [image, fault] : cases) {
        ObjectFile object;
        ASSERT_FALSE(read_object_file(image, object));
        const std::optional<std::string> found = verify_layout(image, object.header);
        if (*fault == '\0') {
            EXPECT_EQ(found, std::nullopt);
        } else {
            // The word "sound" stands in when nothing was found, so a missed fault shows as a
            // mismatch and not as an exception.
            EXPECT_THAT(found.value_or("sound"), testing::HasSubstr(fault));
        }
    }
}

TEST(Layout, AFileIsReadNoFurtherThanItsHeaderSays) {
    const std::string object = image_with_tiv(Release::k72, 1200);
    // Plays a file that hands over at most `count` further bytes, counted from what the image
    // already holds, and adds up what was asked for. At the end of the file it appends less and
    // still reports success.
    const auto read_from = [](const std::string& file, size_t& asked) {
        return read_object_image([&file, &asked](std::string& image, size_t count) {
            asked += count;
            image += file.substr(image.size(), count);
            return true;
        });
    };
    size_t asked = 0;
    // Exactly one byte beyond the object is fetched of the megabyte behind it. It is enough for
    // verify_layout to see that the file goes on.
    EXPECT_EQ(read_from(object + std::string(1 << 20, 'x'), asked), object + 'x');
    EXPECT_LE(asked, object.size() + 1);

    std::string huge = object;
    // The size in the eleventh table entry, of 12 bytes each, claims nearly 4 GiB. The result is
    // still just what the file holds.
    ByteWriter(huge).patch<uint32_t>(48 + 10 * 12 + 4, 0xFFFFFF00);
    asked = 0;
    EXPECT_EQ(read_from(huge, asked), huge);
    // Something that is no object is read only as far as the longest header, 194 bytes.
    EXPECT_EQ(read_from("not an object, and a long one" + std::string(1 << 20, '!'), asked).value().size(), 194u);
    // A source that reports failure gives no image at all, unlike one that merely runs out.
    EXPECT_FALSE(read_object_image([](std::string&, size_t) { return false; }));
}

}  // namespace
}  // namespace tarv::object
