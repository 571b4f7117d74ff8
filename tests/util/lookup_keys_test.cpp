/*
 * Checks that a label and a context packed into a short printable key can be read back, and that
 * the bit operations on such keys undo each other. The label tests go from text to key and back.
 * The bit tests turn a key into its digits, split off a head, divide it and join the parts again,
 * with a cursor that moves over the stored tail.
 */
#include <gtest/gtest.h>

#include <random>

#include "util/key_bits.h"
#include "util/lookup_keys.h"

namespace tarv {
namespace {

// A key uses only the 32 characters from 0x40 to 0x5F, so that each can stand for five bits.
bool is_key_text(const std::string& key) {
    if (key.empty() || key.size() > kLookupKeyMaxLength) return false;
    for (const char c : key) {
        if (c < 0x40 || c > 0x5F) return false;
    }
    return true;
}

TEST(LookupKeys, EveryContextComesBackWithItsLabel) {
    const char* labels[] = {"a",     "tdsls4100.ttl", "_________________", "ZZZZZZZZZZZZZZZZZ", "\xFF\x80\x01",
                            "a b c", "x.y",           "\x9B\x01\x02\x03",  "0123456789abcdefg"};
    for (const char* label : labels) {
        for (uint32_t context = 0; context < 256; ++context) {
            const std::string key = label_lookupkey_hash(label, context);
            ASSERT_TRUE(is_key_text(key)) << label << " " << context << " " << key;
            EXPECT_EQ(label_lookupkey_unhash(key), (LabelIdentity{label, context})) << label << " " << context;
        }
    }
}

TEST(LookupKeys, RandomLabelsComeBack) {
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        std::string label(1 + random() % kLabelCodeMaxLength, ' ');
        // NUL is left out of the bytes, and a blank at the end becomes q, because trailing blanks
        // are not kept in a key and would not come back.
        for (char& c : label) c = static_cast<char>(1 + random() % 255);
        while (label.back() == ' ') label.back() = 'q';
        const uint32_t context = random() % 256;
        const std::string key = label_lookupkey_hash(label, context);
        ASSERT_TRUE(is_key_text(key)) << key;
        // Reading stops at the blank, so text behind a key does no harm.
        ASSERT_EQ(label_lookupkey_unhash(key + " tail"), (LabelIdentity{label, context}));
    }
}

TEST(LookupKeys, KeepsToTheRulesOfItsInput) {
    EXPECT_EQ(label_lookupkey_hash("abc   ", 3), label_lookupkey_hash("abc", 3));
    // Seventeen characters count; the 21 given here are cut behind the q.
    EXPECT_EQ(label_lookupkey_hash("abcdefghijklmnopqrstu", 3), label_lookupkey_hash("abcdefghijklmnopq", 3));
    // The context counts modulo 256: 265 gives the key of 9, and 256 comes back as 0.
    EXPECT_EQ(label_lookupkey_hash("abc", 256 + 9), label_lookupkey_hash("abc", 9));
    EXPECT_EQ(label_lookupkey_unhash(label_lookupkey_hash("abc", 256)).context, 0u);

    const std::string empty = label_lookupkey_hash("", 0);
    EXPECT_EQ(empty.size(), 2u);
    EXPECT_EQ(label_lookupkey_unhash(empty), LabelIdentity{});
    // Short characters keep the upper bit planes empty.
    EXPECT_LT(label_lookupkey_hash("abc_12", 0).size(), label_lookupkey_hash("ABC.12", 0).size());
    // The longest label with the highest context just reaches the length limit.
    EXPECT_EQ(label_lookupkey_hash(std::string(17, 'Z'), 255).size(), kLookupKeyMaxLength);
}

TEST(LookupKeys, KeysNoLabelGivesAreTheEmptyLabel) {
    for (const char* key : {"", " ", "@", "@@@", "A!", "abc"}) {
        EXPECT_EQ(label_lookupkey_unhash(key), LabelIdentity{}) << key;
    }
    int foreign = 0;
    // Goes through all 1024 keys of two characters. One that reads as something other than the
    // empty identity must be exactly the key which that identity gives, so no two keys share a
    // label and context.
    for (int i = 0; i < 32 * 32; ++i) {
        const std::string key = {static_cast<char>(0x40 + i % 32), static_cast<char>(0x40 + i / 32)};
        const LabelIdentity identity = label_lookupkey_unhash(key);
        if (identity == LabelIdentity{})
            ++foreign;
        else
            EXPECT_EQ(label_lookupkey_hash(identity.label_code, identity.context), key);
    }
    EXPECT_GT(foreign, 0);
}

TEST(KeyBits, SplitDivideAndJoinGiveTheKeyBack) {
    std::mt19937 random(11);
    for (int i = 0; i < 5000; ++i) {
        const KeyDigits key = *key_digits(label_lookupkey_hash(std::to_string(random()), random() % 256));
        // The head may be longer than the key: four digits have 20 bits, and the split then falls
        // anywhere from 0 to 27.
        const int head_bits = static_cast<int>(random() % (5 * key.size() + 8));
        const uint32_t divisor = 1 + random() % 70000;
        const KeyDivision division = bitstream_divmod(key, head_bits, divisor);
        EXPECT_LT(division.remainder, divisor);
        // The join moves the cursor past the tail it reads, so an empty cursor shows that nothing
        // was left over.
        std::string_view cursor = division.tail;
        EXPECT_EQ(bitstream_join(division.quotient, divisor, division.remainder, head_bits, cursor), key);
        EXPECT_TRUE(cursor.empty());
    }
}

TEST(KeyBits, SplitsAtTheEnds) {
    const KeyDigits key = *key_digits("ABC");
    const KeySplit none = bitstream_split(key, 0);
    EXPECT_TRUE(none.head.empty());
    std::string_view cursor = none.tail;
    EXPECT_EQ(read_key_part(cursor), key);

    // Three characters have 15 bits, so 40 take them all and leave a tail that is just the end
    // mark of an empty part.
    const KeySplit all = bitstream_split(key, 40);
    EXPECT_EQ(all.head, key);
    EXPECT_EQ(all.tail, "\x80");
    EXPECT_EQ(key_part({}), "\x80");
    EXPECT_EQ(key_part({0, 4}), std::string("\0\x81", 2));  // 128: a group of 0, then 1
    // Neither byte has the high bit that ends a part, so the part is incomplete and gives no
    // digits.
    std::string_view cut = "\x01\x02";
    EXPECT_EQ(read_key_part(cut), std::nullopt);
}

TEST(KeyBits, OrdersByBitsFromTheLowest) {
    // The lowest differing bit decides, and the key that has it clear comes first. So e sorts
    // before b, though it is the larger number: they differ at bit 11, which only b has set.
    const KeyDigits a = {1}, b = {1, 0, 1}, c = {1, 2}, e = {1, 0, 0, 1};
    EXPECT_EQ(bitstream_compare(a, b), -1);
    EXPECT_EQ(bitstream_compare(e, b), -1);
    EXPECT_EQ(bitstream_compare(b, c), -1);
    EXPECT_EQ(bitstream_compare(c, c), 0);
    // Bits count from 1 and each digit has five: the third digit of b starts at bit 11.
    EXPECT_EQ(bitstream_first_difference(a, b), 11);
    EXPECT_EQ(bitstream_first_difference(b, c), 7);
    EXPECT_EQ(bitstream_first_difference({0}, {1}), 1);
    EXPECT_EQ(bitstream_first_difference({}, {0, 16}), 10);
}

}  // namespace
}  // namespace tarv
