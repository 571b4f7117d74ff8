/*
 * Exercises how the domain files of a package are read and how values, texts and names of a domain
 * turn into one another. A test writes a domain file or relies on the sample one, and asking for a
 * domain then loads its package. What comes back stays in the dictionary, so some checks depend on
 * which call came first.
 */
#include "db/dictionary/enumerations.h"
#include "db/dictionary/fixture.h"
#include "db/dictionary/shared_loader.h"

namespace tarv {
namespace {

using Domains = DictionaryFixture;

TEST_F(Domains, APackageWithoutAFileIsRememberedAsEmpty) {
    EXPECT_EQ(qpd_get_domain("tccode"), qpd_get_domain("tc"));
    EXPECT_FALSE(qpd_get_domain("t"));
    // The first request finds no file and gives null, but leaves an empty package behind, which
    // the second request returns. The order of these lines matters.
    EXPECT_FALSE(qpd_get_domain("zz"));
    ASSERT_TRUE(qpd_get_domain("zz"));
    EXPECT_TRUE(qpd_get_domain("zz")->domains.empty());
}

TEST_F(Domains, ElementLinesHaveEscapesAndLimits) {
    write("dzz.pd",
          "D\r\n:NAME zzset\r\n:TYPE p12\r\n:BODY 2\r\n:032a\\~b\\\\  ~same~same\r\n"
          ":001a.keyword.that.is.too.long~one\r\n:OFOR 99\r\n");
    const qpd_domain* set = qpd_lookup_domain("zzset");
    ASSERT_TRUE(set);
    const auto first = set->languages[0].elements;
    const auto second = set->languages[1].elements;
    EXPECT_EQ(first[0].keyword, "a~b\\");
    // Element 032 of a set is the bit 1 << 31, which is INT32_MIN as a signed value.
    EXPECT_EQ(first[0].value, INT32_MIN);
    // Equal texts in two languages share their storage, hence the comparison of pointers.
    EXPECT_EQ(first[0].text.data(), second[0].text.data());
    // Keywords are cut at 16 characters.
    EXPECT_EQ(first[1].keyword, "a.keyword.that.i");
    EXPECT_EQ(first[1].text, "one");
    EXPECT_EQ(second[1].text, "");
    EXPECT_EQ(set->oformat, "99");
}

TEST_F(Domains, AWideCharacterIsCopiedWholeOnlyWithoutNul) {
    using namespace std::string_literals;
    // The s suffix keeps the NUL and what follows it in the contents. The byte 0x9B takes the next
    // byte with it, so a tilde there is text and no separator.
    write("dzz.pd", "D\n:NAME zzkind\n:TYPE e1\n:BODY 2\n:001a~\x9B~xy\n:002b~\x9B\0~x\n"s);
    const qpd_domain* kind = qpd_lookup_domain("zzkind");
    ASSERT_TRUE(kind);
    EXPECT_EQ(kind->languages[0].elements[0].text, "\x9B~xy");
    EXPECT_EQ(kind->languages[0].elements[1].text, "\x9B");
}

TEST_F(Domains, ANewVersionNeverEntersSharedMemory) {
    write("dzz.pd.new", "D\n:NAME zzcode\n:TYPE s\n:CLEN 3\n");
    write("dtcnew001.new", "F\n:NAME tcnew001.aa\n:DOMA zzcode\n");
    EXPECT_EQ(qpd_load_domain_file_into_shm("dzz.pd.new"), -1);
    EXPECT_EQ(qpd_load_table_into_shm("dtcnew001.new"), -1);
    EXPECT_FALSE(qpd_domain_path("zz"));
}

TEST_F(Domains, ValuesGiveTheirTexts) {
    const qpd_domain& kind = *qpd_lookup_domain("tckind");
    const qpd_domain& days = *qpd_lookup_domain("tcdays");
    EXPECT_EQ(qpd_get_enum_texts(kind, 5), "Public body");
    EXPECT_EQ(qpd_get_enum_texts(kind, 2, '3'), "Firma");
    EXPECT_FALSE(qpd_get_enum_texts(kind, 3));
    // A set value is a sum of bits: 5 is 1 + 4, the first and third element. 9 contains the bit 8,
    // beyond the highest value 7, and has no text.
    EXPECT_EQ(qpd_get_enum_texts(days, 5), "Monday/Wednesday");
    EXPECT_FALSE(qpd_get_enum_texts(days, 9));
    EXPECT_FALSE(qpd_get_enum_texts(kind, 1, '9'));
    EXPECT_THAT(environment.logs(), testing::HasSubstr("Language 9 error in domain 'tckind'"));
    EXPECT_EQ(qpd_enum_range(kind), std::pair(1U, 5U));
    EXPECT_EQ(qpd_enum_range(days), std::pair(0U, 7U));
}

TEST_F(Domains, ATextMayBeAbbreviatedInAnotherCaseOrALaterWord) {
    const qpd_domain& kind = *qpd_lookup_domain("tckind");
    const std::pair<const char*, int32_t> cases[] = {{"P", 1},    {"Pu", 5},          {"comp", 2}, {"body", 5},
                                                     {"BODY", 5}, {"Public body", 5}, {"ody", 0}};
    for (const auto& [text, value] : cases) EXPECT_EQ(qpd_enum_value_of_text(kind, text), value) << text;
    // The last argument admits only elements 2 and 5, so element 1 no longer wins for the
    // ambiguous P.
    EXPECT_EQ(qpd_enum_value_of_text(kind, "P", "\2\5"), 5);
    EXPECT_EQ(qpd_enum_value_of_text(*qpd_lookup_domain("tcdays"), "We/Mo"), 5);
}

TEST_F(Domains, ConstantsResolveOnlyInLoadedFiles) {
    write("dzz.pd", "D\n:NAME zzstate\n:TYPE e2\n:BODY 2\n:000none~None\n:007on.hold~On hold\n");
    int32_t value = -1;
    EXPECT_FALSE(qpd_find_domain("zzstate.on.hold", &value));
    const qpd_domain* state = qpd_lookup_domain("zzstate");
    EXPECT_EQ(qpd_find_domain("zzstate.on.hold", &value), state);
    EXPECT_EQ(value, 7);
    // Element 000 does not resolve, yet the value is set to 0 and no longer holds the 7 from
    // above.
    EXPECT_FALSE(qpd_find_domain("zzstate.none", &value));
    EXPECT_EQ(value, 0);
}

}  // namespace
}  // namespace tarv
