/*
 * Checks how a table of message texts prints its escaped defaults, hands out unescaped texts and
 * takes translations. A row keeps its default beside a translation, so restoring a table, or
 * moving on to another environment, brings the default back. The last test works on the program's
 * shared table, the others on tables of their own.
 */
#include "env/texts/message_texts.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "support/environment.h"
#include "util/escapes.h"

namespace tarv {
namespace {

TEST(MessageTexts, TheDefaultsArePrintedEscapedAndCutAs110Characters) {
    const std::string long_text(200, 'x');
    // The backslash and n of the first default are printed as they stand, while its quotes gain a
    // backslash; keys are padded to 16 columns.
    std::vector<MessageText> table{{"MR_SHORT", "two\\nlines \"quoted\""}, {"MR_LONG", long_text}};
    testing::internal::CaptureStdout();
    al_print_text_table(table);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "MR_SHORT        \"two\\nlines \\\"quoted\\\"\"\nMR_LONG         \"" + std::string(110, 'x') + "\"\n");
}

TEST(MessageTexts, EachRowGivesItsDefaultUnescapedUntilTranslatedAndAgainWhenRestored) {
    // Each stop on its own: a caret, a lone backslash or caret at the end, a cut multibyte character, and a caret
    // late in a longer text, which is searched for another way.
    std::vector<MessageText> table{{"PLAIN", "no escape %s\n"}, {"ESCAPED", "tab\\there ^G"},  {"EMPTY", ""},
                                   {"CARET", "bell ^G"},        {"BACKSLASH", "ends in \\"},   {"LONE_CARET", "ends ^"},
                                   {"CUT", "cut \x9b\x41"},     {"LATE", "0123456789abcdef^G"}};
    for (const MessageText& row : table) {
        EXPECT_STREQ(row.c_str(), al_unescape(row.default_text).c_str()) << row.key;
        EXPECT_EQ(row.text(), al_unescape(row.default_text)) << row.key;
    }
    EXPECT_EQ(table[1].text(), "tab\there \a");
    table[0].translate("[PLAIN] vertaald %s\n");
    EXPECT_STREQ(table[0].c_str(), "[PLAIN] vertaald %s\n");
    table[1].translate("[ESCAPED] tab");
    al_unescape_table(table);
    EXPECT_STREQ(table[0].c_str(), "no escape %s\n");
    EXPECT_STREQ(table[1].c_str(), "tab\there \a");
    // The lone backslash at the end has nothing to escape and is dropped.
    EXPECT_EQ(table[4].text(), "ends in ");
}

TEST(MessageTexts, TranslationsLastAsLongAsTheirEnvironment) {
    const test::Environment first;
    first.write("lib/textinf/altext09", "AL_RESNOTFND \"Hulpbron '%s' ontbreekt\\n\"\n");
    ASSERT_EQ(al_load_text_hash(al_message_table(), "al", '9'), 0);
    // The row found here is read again under the second environment, so the pointer has to stay
    // good across the change.
    const MessageText* message = al_find_text_entry(al_message_table(), "AL_RESNOTFND");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), "[AL_RESNOTFND] Hulpbron '%s' ontbreekt\n");

    const test::Environment second;
    EXPECT_EQ(message->text(), "Resource '%s' not found\n");
}

}  // namespace
}  // namespace tarv
