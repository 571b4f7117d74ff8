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

ObjectFile read_back(const std::string& image) {
    ObjectFile object;
    const auto fault = read_object_file(image, object);
    EXPECT_FALSE(fault) << fault->text;
    return object;
}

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
        EXPECT_EQ(read.header.checksum, checksum_of(image, read.header));
        EXPECT_EQ(read.prototypes, written.prototypes);
        EXPECT_EQ(read.symbols, written.symbols);
        EXPECT_EQ(read.functions, written.functions);
        EXPECT_EQ(read.strings, written.strings);
        EXPECT_EQ(write_object_file(read).image, image);
    }
}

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

TEST(Codec, SymbolRecordsHaveTheNarrowestSizesInnermostFirst) {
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
        object.domains = {"tcname"};
        object.symbols = {symbol};
        EXPECT_EQ(section_bytes(object, Section::kSymbols), bytes) << symbol.flags;
    }
}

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
        EXPECT_EQ(header.tiv(), std::max(c.tiv, 1));
        EXPECT_EQ(header.section(Section::kPrototypes).start, c.first_section);
        EXPECT_THAT(image, testing::EndsWith("\0"
                                             "\0\0\0\6\0\0\0\0\0\0"s));
    }
}

TEST(Codec, TheFlagTableOfThe61FormatIsFixed) {
    const auto table = b_flags();
    ASSERT_EQ(table.size(), 238u);
    EXPECT_EQ(std::set(table.begin(), table.end()).size(), 206u);
    const std::pair<int, uint32_t> known[] = {{3, 021},      {18, 04021},   {70, 02054},    {71, 064},
                                              {122, 0204},   {191, 01010},  {192, 010021},  {216, 010064},
                                              {220, 010004}, {236, 012054}, {237, 01000011}};
    for (const auto& [index, flags] : known) EXPECT_EQ(b_flags_index(flags), index);
}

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
    const auto fault_with = [&](size_t offset, char byte) {
        std::string image = good;
        image[offset] = byte;
        ObjectFile object;
        return read_object_file(image, object).value().kind;
    };
    Header header;
    EXPECT_EQ(read_object_header(good.substr(0, 181), header).value().kind, kShortHeader);
    EXPECT_EQ(fault_with(1, 'x'), kNotAnObject);
    EXPECT_EQ(fault_with(15, 62), kUnknownRelease);
    EXPECT_EQ(fault_with(185, 3), kUnknownExtension);
    EXPECT_EQ(fault_with(48, 1), kDamaged);
    EXPECT_EQ(fault_with(67, 0), kUnknownDll);
}

TEST(Codec, EveryChangedByteIsRefusedOrShowsInTheChecksum) {
    const std::string good = write_object_file(sample_object()).image;
    const Header header = read_back(good).header;
    const SectionExtent last = header.section(Section::kIdents);
    for (size_t offset = 0; offset < good.size(); ++offset) {
        const bool is_summed =
            offset < kHeaderSize || (offset >= header.sections[0].start && offset < last.start + last.size);
        for (const int mask : {0x01, 0x10, 0xFF}) {
            std::string image = good;
            image[offset] ^= mask;
            ObjectFile object;
            if (read_object_file(image, object)) continue;
            const bool is_in_table = offset >= 48 && offset < 178;
            if (!is_in_table) {
                EXPECT_EQ(object.header.checksum != checksum_of(image, object.header), is_summed) << offset;
            }
            // Whatever was read, the verifier must get through it.
            (void)verify(object);
        }
    }
}

}  // namespace
}  // namespace tarv::object
