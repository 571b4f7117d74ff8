/*
 * Lists a sample object file and compares the text with what is expected. Each test goes through
 * listing_of(), which picks the sections by mask and turns an early end of the listing into text
 * too. The tests of code replace the body of the sample's "main", while its other function and its
 * tables stay the same, which is why symbol and string numbers can be followed from one test to
 * another.
 */
#include "compiler/listing/object_listing.h"

#include <gmock/gmock.h>

#include "compiler/captured_output.h"
#include "object/sample/sample_object.h"

namespace tarv::compiler {
namespace {

using enum object::Opcode;

// Returns the listing as far as it got. Messages are appended only if the compilation ended, so
// one that does not end it is not visible to the caller.
std::string listing_of(ListingMask mask, object::ObjectFile file = test::sample_object()) {
    test::CapturedOutput messages;
    Diagnostics diagnostics({}, messages.file());
    std::string listing;
    try {
        list_object_info({"name", "path", std::move(file)}, mask, diagnostics, listing);
    } catch (const CompilationEnded&) {
        listing += messages.text();
    }
    return listing;
}

TEST(ObjectListing, ShowsDeclarationsAsASourceHasThem) {
    // The raw string starts with a newline because the listing does; the blank lines and tabs are
    // compared too.
    EXPECT_EQ(listing_of(kListPrototypes | kListDescriptions | kListUsedDlls | kListSymbols), R"(
---------------------------DLL USAGE DESCRIPTION------------------------
A sample.

---------------------------DLL PROTOTYPES-------------------------------
function extern long twice(
	 long n whereused 5,
	 [ ref double cells(,) ] )

Doubles a number.

---------------------------USED DLL'S-----------------------------------
Used DLL	= olibrary

---------------------------SYMBOL TABLE---------------------------------
0   extern long total
1   domain tcname main.name
2   string grid(10,3,300) fixed
3   extern DD_NAME string tcmcs001.desc fixed
4   long twice.n

---------------------------FUNCTION TABLE-------------------------------
0   main
1   twice
2   other	(Hint: Located in DLL: olibrary)

---------------------------GLOBAL FUNCTIONS-----------------------------
exit
len

---------------------------STRING CONSTANTS-----------------------------
"abc"
"b"

---------------------------DOUBLE CONSTANTS-----------------------------
1.5e3
)");
    // Listed alone, the section names the functions taken from the DLL. In the full listing above,
    // that hint stands in the function table instead.
    EXPECT_THAT(listing_of(kListUsedDlls),
                testing::EndsWith("function other                     (Hint: Located in DLL: olibrary)\n"));
}

TEST(ObjectListing, ShowsEveryKindOfOperand) {
    // clang-format off
    const auto file = test::sample_object({
        LINE, 0, 9, 0, 0, 6,  PUSHFP_B, 0,  PUSHS_B, 0,  JSR_B, 1, 1,  S_JSR_P, 2, 0, 2,  B_BRA, 3,
        SWITCH_T, 2, 1, 7, 1, 7, 0, 7, 0, 7, 0, 4, 7, 6, 3,  RET});
    // clang-format on
    EXPECT_EQ(
        listing_of(kListCode, file),
        "\n---------------------------ASSEMBLER CODE-------------------------------\n"
        "    0\tF_JSR_0P   main\n"
        "    3\tJSR_0P_B   exit\n"
        "\nfunction main:\n"
        "    5\tSUB_TEXT   size(42) funnr <0>\n"
        "   12\tLINE       9   b\n"
        "   18\tPUSHFP_B   1.5e3\n"
        "   20\tPUSHS_B    \"abc\"\n"
        "   22\tJSR_B      len   1\n"
        "   25\tS_JSR_P    other   2\n"
        "   29\tB_BRA      27\n"
        "   31\tSWITCH_T\n\tType arg:  2\n\tDept:      1\n\tDefault:   0\n\tSubtract:  0\n\tDivide:\t   0\n"
        "\tSearch  -> addr\n\t---------------\n\t        -> 29    \"b\"\n"
        "   46\tRET     \n"
        "   47\tSUB_LINK   0 arguments, 1 locals, 3 externs/global/statics:\n"
        "\t\t   (loc)     main.name\n\t\t   (extern)  total\n\t\t   (global)  grid\n\t\t   (extern)  tcmcs001.desc\n"
        "\nfunction twice:\n"
        "   65\tSUB_TEXT   size(13) funnr <1>\n"
        "   72\tTXY_ADD    twice.n   twice.n\n"
        "   77\tRET     \n"
        "   78\tSUB_LINK   1 arguments, 0 locals, 0 externs/global/statics:\n\t\t   (val)     twice.n\n");
}

TEST(ObjectListing, ShowsASubLinkWithinABodyAsTheEntryThatItIs) {
    // Its parameter 1 by reference, and one further entry.
    const std::string listing = listing_of(kListCode, test::sample_object({SUB_LINK, 1, 1, 0x80, 1, 0, 9, RET}));
    // The entry takes seven values from address 12, so RET follows at 19. The 0x80 shows as
    // "(ref)", and the 1 after it is symbol 1, main.name.
    EXPECT_THAT(listing, testing::HasSubstr("   12\tSUB_LINK   1 arguments, 1 locals, 0 externs/global/statics:\n"
                                            "\t\t   (ref)     main.name\n"
                                            "   19\tRET"));
}

TEST(ObjectListing, StopsAtDamagedCode) {
    using testing::HasSubstr;
    // The sample's symbols end at number 4, so 9 has no entry.
    EXPECT_THAT(listing_of(kListCode, test::sample_object({PUSH_B, 9})), HasSubstr("Symbol number '9' not found."));
    // Offset 1 lies within "abc", which starts at 0; only the start of a string is accepted.
    EXPECT_THAT(listing_of(kListCode, test::sample_object({PUSHS_B, 1})),
                HasSubstr("String with offset '1' not found."));
    EXPECT_THAT(listing_of(kListCode, test::sample_object({200})), HasSubstr("ERROR IN OBJECT CODE"));
}

}  // namespace
}  // namespace tarv::compiler
