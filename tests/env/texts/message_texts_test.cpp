#include "env/texts/message_texts.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace tarv {
namespace {

TEST(MessageTexts, TheDefaultsArePrintedEscapedAndCutAs110Characters) {
    const std::string long_text(200, 'x');
    std::vector<MessageText> table{{"MR_SHORT", "two\\nlines \"quoted\""}, {"MR_LONG", long_text}};
    testing::internal::CaptureStdout();
    al_print_text_table(table);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "MR_SHORT        \"two\\nlines \\\"quoted\\\"\"\nMR_LONG         \"" + std::string(110, 'x') + "\"\n");
}

}  // namespace
}  // namespace tarv
