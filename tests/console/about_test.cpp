#include "console/about.h"

#include <gmock/gmock.h>

#include "console/resources.h"

namespace tarv::console {
namespace {

// A text that the resources lack, or hold empty, is no answer: the output stays as it was.
TEST(About, AnEmptyOrMissingTextFailsAndLeavesTheAnswerAsItWas) {
    static constexpr StringResource kStrings[] = {{res::kDescription, ""}};
    static constexpr ResourceTable kTable{kStrings, {}, {}, {}, {}};
    resources().use(&kTable);
    TarvManAbout about;
    std::string text = "kept";
    EXPECT_EQ(about.get_description(text), Result::failed);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(about.get_provider(text), Result::failed) << "a library's text that it lacks";
    EXPECT_EQ(text, "kept");
    resources().use(nullptr);
    EXPECT_EQ(about.get_description(text), Result::ok);
    EXPECT_EQ(text, "Snap-in to manage QRVs.");
}

}  // namespace
}  // namespace tarv::console
