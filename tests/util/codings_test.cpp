#include <gtest/gtest.h>

#include "util/base64.h"
#include "util/checksums.h"
#include "util/field_list.h"
#include "util/hex.h"
#include "util/uuid.h"

namespace tarv {
namespace {

using namespace std::string_literals;

std::string decoded(std::string_view text) {
    std::string bytes(text.size(), '\0');
    bytes.resize(base64_decode(text, bytes));
    return bytes;
}

TEST(Base64, AgreesWithTheVectorsOfItsStandard) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"fooba", "Zm9vYmE="}, {"\0\xFB\xFF"s, "APv/"},
    };
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(base64_encode_alloc(bytes), text);
        EXPECT_EQ(decoded(text), bytes);
        EXPECT_EQ(base64_decode_alloc(text), bytes);
    }
}

TEST(Base64, TheTwoDecodersDifferOnStrangeCharacters) {
    EXPECT_EQ(decoded("Z m\n9v====Zg"), "foof");
    EXPECT_EQ(base64_decode_alloc("AAA!Z"), "\0\0\x3F"s);
}

TEST(Base64, SkipsWhatIsNotOfItsAlphabetAndCountsAllItDecodes) {
    EXPECT_EQ(base64_encode_alloc("\0"s), "AA==");
    for (const auto& [length, encoded] : {std::pair(0u, 0u), {1u, 4u}, {2u, 4u}, {3u, 4u}, {4u, 8u}}) {
        EXPECT_EQ(base64_encode_alloc(std::string(length, 'x')).size(), encoded);
    }
    EXPECT_EQ(decoded(" A\r\nA =\n="), "\0"s);
    EXPECT_EQ(decoded("===="), "");
    std::string room(4, '.');
    EXPECT_EQ(base64_decode(base64_encode_alloc("0123456789"), room), 10u);
    EXPECT_EQ(room, "0123");
}

TEST(Sha1, GivesTheStandardDigestsAroundTheEndOfABlock) {
    const std::pair<size_t, const char*> vectors[] = {
        {0, "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},  {55, "C1C8BBDC22796E28C0E15163D20899B65621D65A"},
        {56, "C2DB330F6083854C99D4B5BFB6E8F29F201BE699"}, {63, "03F09F5B158A7A8CDAD920BDDC29B81C18A551F5"},
        {64, "0098BA824B5C16427BD7A1122A5A442A25EC644D"}, {65, "11655326C708D70319BE2610E8A57D9A5B959D3B"},
    };
    for (const auto& [length, digest] : vectors) EXPECT_EQ(sha1_hex(std::string(length, 'a')), digest) << length;
    EXPECT_EQ(sha1_hex("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(Base64, NeverWritesPastItsRoom) {
    std::string room = "...";
    EXPECT_EQ(base64_encode("f", room), 4u);
    EXPECT_EQ(room, "...");
    EXPECT_EQ(base64_decode("Zm9vYmE=", room), 5u);
    EXPECT_EQ(room, "foo");
}

TEST(Uuid, IsReadBackFromBothOfItsTexts) {
    const uuid_record uuid = uuid_generate();
    EXPECT_NE(uuid, uuid_generate());
    EXPECT_EQ(uuid_text(uuid)[14], '4');
    EXPECT_EQ(uuid_from_text(uuid_text(uuid)), uuid);
    EXPECT_EQ(uuid_from_base64(uuid_to_base64(uuid)), uuid);

    EXPECT_FALSE(uuid_from_text(uuid_text(uuid).substr(0, 34)));
    EXPECT_FALSE(uuid_from_base64(base64_encode_alloc("seventeen bytes..")));
}

TEST(FieldList, HoldsAnyBytesAndSurvivesBeingCut) {
    std::string list;
    label_field_text(list, "empty", "");
    label_field_text(list, "bytes", "a,\0"s);
    label_field_put_text(list, "text", "b");
    label_field_end(list);
    EXPECT_EQ(list, "empty,0,bytes,3,a,\0text,2,b\0<END>,"s);

    EXPECT_EQ(label_field_find("text", list), "b\0"s);
    EXPECT_FALSE(label_field_find("empty", list));
    EXPECT_FALSE(label_field_find("absent", list));
    EXPECT_FALSE(label_field_find("bytes", "bytes,9,abc"));
}

TEST(Hex, AnOddLastDigitIsAHighHalfAndABadDigitStopsTheConversion) {
    char bytes[3] = {'x', 'x', 'x'};
    EXPECT_TRUE(al_hex_to_bytes(bytes, "4a5"));
    EXPECT_EQ(std::string(bytes, 2), "\x4a\x50"s);
    EXPECT_FALSE(al_hex_to_bytes(bytes, "61G263"));
    EXPECT_EQ(std::string(bytes, 3), "a\x50x"s);
    EXPECT_EQ(hex_encode("\x00\xab\x5f"s), "00AB5F");
}

TEST(NameChecksum, IsFletcher16OfTheLoweredName) {
    EXPECT_EQ(al_name_checksum("abcde"), 0xC8F0);
    EXPECT_EQ(al_name_checksum("ABCDEF"), 0x2057);
    EXPECT_EQ(al_name_checksum(""), 0);
}

}  // namespace
}  // namespace tarv
