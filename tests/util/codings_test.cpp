#include <gtest/gtest.h>

#include "util/base64.h"
#include "util/field_list.h"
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

}  // namespace
}  // namespace tarv
