// A test program makes its environments from the template that it was built with, or from none.
#include <gmock/gmock.h>

#include <filesystem>

#include "support/environment.h"
#include "support/environment_template.h"

namespace tarv {
namespace {

namespace fs = std::filesystem;

// Fails when the template was changed after this program was built.
TEST(EnvironmentTemplate, IsTheOneThisProgramWasBuiltWith) {
    EXPECT_EQ(test::template_digest(test::environment_template()), test::built_template_digest());
}

TEST(EnvironmentTemplate, ItsDigestChangesWithTheNameOrTheContentsOfAFileAndNotWithALink) {
    const test::TemporaryDirectory copy;
    // Links stay links in the copy. Followed, they would arrive as files, which the digest counts.
    fs::copy(test::environment_template(), copy.root(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const std::string built = test::template_digest(copy.root());
    EXPECT_EQ(built, test::built_template_digest());

    const std::string tools = copy.read("lib/fd6.2.std");
    copy.write("lib/fd6.2.std", tools + "\n");
    EXPECT_NE(test::template_digest(copy.root()), built);
    copy.write("lib/fd6.2.std", tools);
    // The file has been written twice by now, so an equal digest shows that the time of writing
    // plays no part.
    EXPECT_EQ(test::template_digest(copy.root()), built);

    fs::rename(copy.path("lib/fd6.2.std"), copy.path("lib/fd6.2.old"));
    EXPECT_NE(test::template_digest(copy.root()), built);
    // The old name must be back before the link is made, so that the link is the only difference
    // left for the last check.
    fs::rename(copy.path("lib/fd6.2.old"), copy.path("lib/fd6.2.std"));

    fs::create_symlink(copy.path("lib/fd6.2.std"), copy.path("lib/fd6.2.new"));
    EXPECT_EQ(test::template_digest(copy.root()), built);
}

}  // namespace
}  // namespace tarv
