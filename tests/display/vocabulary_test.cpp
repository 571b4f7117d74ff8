/*
 * Checks the lookups that turn protocol numbers into names, types and masks, and the reports that
 * are built from message texts. A lookup given a bad number returns a fixed fallback name, and
 * several of them also leave a report with the link, so the first case compares return values and
 * link.reports() side by side. The other cases pass texts through format_tss_message or a report
 * function and compare the finished text, including the keyword that the report picks out.
 */
#include <gmock/gmock.h>

#include "display/diagnostics.h"
#include "display/link_fixture.h"
#include "display/vocabulary.h"
#include "support/environment.h"

namespace tarv {
namespace {

using test::TestLink;

TEST(Vocabulary, NamesAnswerForGoodNumbersAndReportBadOnes) {
    TestLink link;
    EXPECT_TRUE(ds_check_tables());
    EXPECT_EQ(DsMessageName(0), "InitServer");
    EXPECT_EQ(DsMessageName(42), "XmaReply");
    EXPECT_EQ(DsAttributeName(367), "DsNdbFieldValue");
    EXPECT_EQ(DsDataTypeOfAttribute(ds_attr::DsNgeometry), DS_TYPE_SHORT_ARRAY);
    EXPECT_EQ(DsDataTypeOfAttribute(ds_attr::DsNpointArray), DS_TYPE_POINT_ARRAY);
    EXPECT_EQ(DsEventTypeName(19), "DsNprocess");
    EXPECT_EQ(DsEventMaskValue(13), 0u);
    EXPECT_EQ(DsEventMaskName(13), "DsNnoEventMask");
    EXPECT_EQ(DsEventMaskValue(35), 0x80000000u);
    EXPECT_EQ(DsSubObjectTypeName(DsClistBox, 1), "DsClistBoxItem");
    EXPECT_EQ(DsSubObjectTypeName(DsCpopupMenu, 10), "unknown subobject type");
    EXPECT_EQ(DsSubObjectTypeName(DsCgwindow, 12), "DsCgpHeader");
    // Nothing is reported up to here, although DsSubObjectTypeName has just been given the unknown
    // type 10: that lookup answers with its fallback name alone, unlike the lookups below.
    EXPECT_EQ(link.reports(), "");

    EXPECT_EQ(DsAttributeName(0), "unknown attribute type");
    EXPECT_THAT(link.reports(), testing::HasSubstr("keyword : DS_UNKNOWNATTR"));
    EXPECT_EQ(DsObjectTypeName(0), "unknown object type");
    EXPECT_EQ(DsMessageName(43), "unknown message type");
    EXPECT_EQ(DsEventTypeName(38), "unknown event type");
    const std::string reports = link.reports();
    EXPECT_THAT(reports, testing::HasSubstr("Object of unknown type 0"));
    EXPECT_THAT(reports, testing::HasSubstr("Message table is corrupted"));
    EXPECT_THAT(reports, testing::HasSubstr("** Error in function DsEventTypeName"));
}

TEST(Diagnostics, AReportIsFramedWithItsKeywordFileAndLine) {
    TestLink link;
    // The keyword is not an argument. The report takes it from the text itself, even after 400 has
    // been filled in.
    ds_report_text("li_queue", 12, "DsReadInput", format_tss_message(ds_text(DS_UNKNOWNATTR), 400));
    EXPECT_EQ(link.reports(),
              "** Error in function DsReadInput\n\tkeyword : DS_UNKNOWNATTR\n\tfile    : li_queue\n"
              "\tline    : 12\n\tmessage : Attribute of unknown type 400\n");
    // Without a keyword the line stays in the frame and is merely left blank.
    ds_keyword_message("f", 1, "g", kDsLevelWarning, nullptr, "plain");
    EXPECT_THAT(link.reports(), testing::HasSubstr("\tkeyword : \n"));
}

TEST(Diagnostics, ATranslatedTextIsReportedWithItsKeyword) {
    const test::Environment environment;
    environment.write("lib/textinf/dstext07", "DS_TEXT0 \"Tekst nummer nul\"\n");
    // The argument '7' picks the file ending in 07, so that file must exist before this call.
    ds_load_texts('7');
    EXPECT_STREQ(ds_text(DS_TEXT0), "[DS_TEXT0] Tekst nummer nul");
    TestLink link;
    // Formatted from the text, as the text itself, and as the argument of "%s".
    ds_report_text("f", 1, "g", format_tss_message(ds_text(DS_TEXT0)));
    ds_report_text("f", 2, "g", ds_text(DS_TEXT0));
    ds_report("f", 3, "g", kDsLevelError, "%s", ds_text(DS_TEXT0));
    const std::string reports = link.reports();
    EXPECT_THAT(reports,
                testing::HasSubstr(
                    "keyword : DS_TEXT0\n\tfile    : f\n\tline    : 1\n\tmessage : [DS_TEXT0] Tekst nummer nul"));
    EXPECT_THAT(reports, testing::HasSubstr("keyword : DS_TEXT0\n\tfile    : f\n\tline    : 2\n"));
    EXPECT_THAT(reports, testing::HasSubstr("keyword : DS_TEXT0\n\tfile    : f\n\tline    : 3\n"));
}

TEST(Diagnostics, FourByteCharactersAreNotTakenForConversions) {
    // The byte 0x9B takes the three percent signs after it into one character, so they are copied
    // as they stand. Only the later %d is a conversion and becomes 7.
    const std::string text = "a\x9B%%%b%d";
    EXPECT_EQ(std::string(format_tss_message(text.c_str(), 7)), "a\x9B%%%b7");
    const std::string empty;
    EXPECT_EQ(std::string(format_tss_message(empty.c_str())), "");
    // A longer result is cut: 300 characters come back as 255.
    EXPECT_EQ(std::string(format_tss_message("%s", std::string(300, 'x').c_str())).size(), 255u);
}

}  // namespace
}  // namespace tarv
