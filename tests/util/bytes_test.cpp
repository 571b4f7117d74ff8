#include "util/bytes.h"

#include <gtest/gtest.h>

namespace tarv {
namespace {

using namespace std::string_view_literals;

TEST(Bytes, TravelBigEndian) {
    std::string wire;
    ByteWriter writer(wire);
    writer.write<int16_t>(-2);
    writer.write<double>(1.0);
    writer.c_string("ab");
    writer.padded_string("c", 3);
    EXPECT_EQ(wire, "\xff\xfe\x3f\xf0\0\0\0\0\0\0ab\0c\0\0"sv);

    ByteReader reader(wire);
    EXPECT_EQ(reader.read<int16_t>(), -2);
    EXPECT_EQ(reader.read<double>(), 1.0);
    EXPECT_EQ(reader.c_string(), "ab");
    EXPECT_EQ(reader.padded_string(3), "c");
    EXPECT_TRUE(reader.ok() && reader.at_end());
}

TEST(Bytes, SwapsReverseTheOrderOfTheBytes) {
    EXPECT_EQ(swap_bytes<uint16_t>(0x1234), 0x3412);
    EXPECT_EQ(swap_bytes<uint32_t>(0x12345678), 0x78563412u);
    EXPECT_EQ(std::bit_cast<uint32_t>(swap_float_bytes(1.0f)), 0x0000803fu);
    EXPECT_EQ(swap_float_bytes(swap_float_bytes(-2.5f)), -2.5f);
}

TEST(Bytes, AReadPastTheEndFailsTheReaderForGood) {
    ByteReader reader("abc");
    EXPECT_EQ(reader.c_string(), "");
    reader.seek(0);
    EXPECT_EQ(reader.read<uint8_t>(), 0);
    EXPECT_FALSE(reader.ok());
}

}  // namespace
}  // namespace tarv
