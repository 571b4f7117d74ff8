/*
 * Checks two conversions of numbers by tables of exact results: into text by an edit mask, and
 * between the binary floating-point formats of different machines. Mask cases compare the text,
 * its width and the digits before and after the decimal position, also for masks reached through a
 * company's currency. Float cases pass bit patterns through one helper, so that the expected
 * values read as the bytes are stored, and then look at the log or at SIGFPE for numbers the
 * target cannot hold.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include "env/formats/edit_masks.h"
#include "env/formats/foreign_floats.h"
#include "env/log/log.h"
#include "support/environment.h"
#include "util/bytes.h"

namespace tarv {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

TEST(EditMasks, GiveOneCharacterForEachPosition) {
    // Digits beyond the mask are cut and not rounded: 1.239 gives 1.23. V only marks the decimal
    // position and prints nothing, so -1.5 under ZZ9VZZ reads -15 with a blank for the suppressed
    // zero, while T and D print the point and comma of 1.234,50. A number that is too long fills
    // the width with exclamation marks, as -1234 does in four positions, where the sign has no
    // room; one that cannot be read gives a single mark.
    const std::tuple<const char*, const char*, const char*> cases[] = {{"ZZZ9", "5", "   5"},
                                                                       {"ZZZ9", "-5", "  -5"},
                                                                       {"ZZZ9", "-1234", "!!!!"},
                                                                       {"ZZZ9", "0", "   0"},
                                                                       {"ZZZZ", "0", "    "},
                                                                       {"*ZZ9", "5", "**5"},
                                                                       {"ZZ9V.99", "1.5", "  1.50"},
                                                                       {"ZZ9V.99", "1.239", "  1.23"},
                                                                       {"ZZ9V.99", "-0.5", " -0.50"},
                                                                       {"ZZ,ZZ9", "1234", " 1,234"},
                                                                       {"ZZ,ZZ9", "12", "    12"},
                                                                       {"ZZ9-", "-5", "  5-"},
                                                                       {"ZZ9-", "5", "  5 "},
                                                                       {"ZZ9+", "5", "  5+"},
                                                                       {"---9", "-12", " -12"},
                                                                       {"(ZZ9)", "-5", "  (5)"},
                                                                       {"(ZZ9)", "5", "   5 "},
                                                                       {"ZZ9VZZ", "-1.5", " -15 "},
                                                                       {"ZZ9VZZ-", "-1.5", "  15- "},
                                                                       {"ZZTZZ9VD99", "1234.5", " 1.234,50"},
                                                                       {"ZZTZZ9VD99", "12.5", "    12,50"},
                                                                       {"ZZ9", "123456", "!!!"},
                                                                       {"ZZ9", "12a", "!"}};
    for (const auto& [mask, number, text] : cases) {
        const EditedNumber edited = al_edit_numeric(number, mask);
        EXPECT_EQ(edited.text, text) << mask << ' ' << number;
        EXPECT_EQ(edited.fits, text[0] != '!');
    }
}

TEST(EditMasks, CountTheirDigitsLessOneForASign) {
    // The width counts what is printed: ZZ9V.99- has eight characters but width 7, as V takes no
    // place. Blanks around a mask add to the width and not to the digits, so "  ZZ9+ " has width 7
    // and three digits.
    const std::tuple<const char*, int32_t, int32_t, int32_t> cases[] = {{"ZZ9V.99-", 3, 2, 7}, {"-ZZ9", 3, 0, 4},
                                                                        {"  ZZ9+ ", 3, 0, 7},  {"+99V9", 2, 1, 4},
                                                                        {"(ZZ9)", 3, 0, 5},    {"", 0, 0, 0}};
    for (const auto& [mask, before, after, width] : cases) {
        const MaskDigits digits = al_mask_digits(mask);
        EXPECT_EQ(std::pair(digits.before, digits.after), std::pair(before, after)) << mask;
        EXPECT_EQ(al_mask_width(mask), width) << mask;
    }
    // Positions count from 1, which leaves 0 free for "not found" and for an empty search text:
    // the last bc starts at index 4.
    EXPECT_EQ(al_last_pos("abcabc", "bc"), 5);
    EXPECT_EQ(al_last_pos("abcabc", "x"), 0);
    EXPECT_EQ(al_last_pos("abc", ""), 0);
}

TEST(EditMasks, AreFoundThroughTheCompanysCurrency) {
    const test::Environment environment;
    environment.write("lib/datecurr", "A|100|EUR|001\nC|001EUR|euro|ZZ9V.99-\nC|001JPY|yen|-ZZZZ9\n");
    const auto digits = [](const char* format) {
        const MaskDigits counted = format_mask_digits(format, 100);
        return std::pair(counted.before, counted.after);
    };
    EXPECT_EQ(digits("%A001"), std::pair(3, 2));
    EXPECT_EQ(digits("%A001,JPY"), std::pair(5, 0));
    EXPECT_EQ(digits("%@9V9@"), std::pair(1, 1));
    EXPECT_EQ(digits("%A002"), std::pair(0, 0));
}

// Stores the bits high byte first, converts the bytes in place and loads them the same way. The
// result does not depend on the host's byte order, and a little-endian target shows its bytes
// reversed: 1.0 becomes 0xF03F.
template <class Bits>
Bits converted(Bits bits, FloatFormat from, FloatFormat to) {
    char bytes[sizeof bits];
    store_big_endian(bytes, bits);
    if constexpr (sizeof bits == 8) {
        al_convert_double(bytes, from, to);
    } else {
        al_convert_float(bytes, from, to);
    }
    return load_big_endian<Bits>(bytes);
}

TEST(ForeignFloats, ByteOrderRoutinesWriteLittleEndianAndReadAsStored) {
    char four[4];
    al_float_to_le(1.0f, four);
    // 1.0f is 0x3F800000. The length is given because the text holds zero bytes, at which a plain
    // C string would end.
    EXPECT_EQ(std::string(four, 4), std::string("\0\0\x80\x3f", 4));
    al_swap4(four);
    EXPECT_EQ(std::string(four, 4), std::string("\x3f\x80\0\0", 4));
    char eight[8];
    al_double_to_le(-2.5, eight);
    EXPECT_EQ(al_double_from_bytes(eight), -2.5);
    al_swap8(eight);
    EXPECT_EQ(eight[0], '\xc0');
    al_float_to_le(0.5f, four);
    EXPECT_EQ(al_float_from_bytes(four), 0.5f);
}

TEST(ForeignFloats, ConvertBothWays) {
    using enum FloatFormat;
    // An OS/390 number is a fraction times a power of 16, with 64 added to the exponent. 0x4110...
    // is 16 * 1/16 = 1, and 0xC276A0... is -(0x76.A) = -118.625. The fourth IEEE number lies above
    // 16^63, which that format cannot reach, so it is paired with the highest pattern in both
    // directions. For kNsk the exponent sits in the low bits with 256 added, so -1.5 ends in
    // 0x100.
    const std::tuple<uint64_t, FloatFormat, uint64_t> doubles[] = {
        {0x3FF0000000000000, kOs390, 0x4110000000000000}, {0x3FE0000000000000, kOs390, 0x4080000000000000},
        {0xC05DA80000000000, kOs390, 0xC276A00000000000}, {0x4FB61BCCA71196A7, kOs390, 0x7FFFFFFFFFFFFFFF},
        {0xBFF8000000000000, kNsk, 0xC000000000000100},   {0x3FF0000000000000, kIeeeLittleEndian, 0xF03F}};
    for (const auto& [ieee, format, foreign] : doubles) {
        EXPECT_EQ(converted(ieee, kIeeeBigEndian, format), foreign);
        EXPECT_EQ(converted(foreign, format, kIeeeBigEndian), ieee);
    }
    EXPECT_EQ(converted<uint32_t>(0x41100000, kOs390, kNsk), 0x100u);
    EXPECT_EQ(converted<uint32_t>(0x100, kNsk, kOs390), 0x41100000u);

    // A signal handler must be a lambda without captures, so the flag it sets has to be static.
    static volatile bool raised = false;
    std::signal(SIGFPE, [](int) { raised = true; });
    converted(std::bit_cast<uint64_t>(1e200), kIeeeBigEndian, kNsk);
    EXPECT_TRUE(raised);
}

TEST(ForeignFloats, LogWhatTheTargetCannotHold) {
    using enum FloatFormat;
    const test::Environment environment;
    log_set_progname("prog", kLogFile);

    // The smallest IEEE double, 2^-1074, is far below the OS/390 range and becomes zero. The next
    // line shows that a negative zero keeps its sign.
    EXPECT_EQ(converted<uint64_t>(0x0000000000000001, kIeeeBigEndian, kOs390), 0u);
    EXPECT_EQ(converted<uint64_t>(0x8000000000000000, kIeeeBigEndian, kOs390), 0x8000000000000000u);
    // An OS/390 number without fraction digits is zero, whatever its exponent.
    EXPECT_EQ(converted<uint64_t>(0xC100000000000000, kOs390, kIeeeBigEndian), 0x8000000000000000u);
    EXPECT_EQ(converted<uint32_t>(0x41000000, kOs390, kIeeeBigEndian), 0u);
    EXPECT_EQ(converted<uint32_t>(0x3F800000, kIeeeBigEndian, kOs390), 0x41100000u);
    EXPECT_EQ(converted<uint32_t>(0x41100000, kOs390, kIeeeLittleEndian), 0x0000803Fu);
    EXPECT_EQ(converted<uint64_t>(0x4000000000000000, kNsk, kIeeeBigEndian), 0x0008000000000000u);
    // An unnormalized OS/390 number keeps its value.
    EXPECT_EQ(converted<uint64_t>(0x4201000000000000, kOs390, kIeeeBigEndian), 0x3FF0000000000000u);

    // These four run in the order in which the expression below expects their messages. For the
    // third, the binary exponent is 996 = 4 * 249, which needs a hexadecimal exponent of 250; with
    // 64 added this is the 314 in the log, against a highest value of 127.
    converted<uint64_t>(0x7FF0000000000000, kIeeeBigEndian, kOs390);
    converted<uint32_t>(0x7FC00000, kIeeeBigEndian, kOs390);
    converted<uint64_t>(0x7E37E43C8800759C, kIeeeBigEndian, kOs390);
    converted<uint32_t>(0x7FFFFFFF, kOs390, kIeeeBigEndian);
    EXPECT_THAT(environment.logs(),
                ContainsRegex("infinite in d_ieee_to_os390, generating SIGFPE.*NaN in d_ieee_to_os390, generating "
                              "SIGFPE.*NaN in f_ieee_to_os390.*MAX Exponent overflow \\(314\\) in conversion of double "
                              "from IEEE 0x7E37E43C8800759C to OS390.*MAX Exponent overflow \\([0-9]+\\) in "
                              "conversion of float from OS390 0x7FFFFFFF to IEEE"));
    EXPECT_THAT(environment.logs(), Not(HasSubstr("infinite in f_")));
}

}  // namespace
}  // namespace tarv
