#include "text/path_elements.h"

#include <gtest/gtest.h>

namespace tarv {
namespace {

TEST(PathElements, EndOnlyAtAColonThatIsNeitherEscapedNorPartOfACharacter) {
    std::string_view rest = "a\\:b:c\\\\:\x9B:::d:e";
    for (const std::string_view element : {"a\\:b", "c\\\\", "\x9B:::d", "e", ""}) {
        EXPECT_EQ(path_element_copy(rest), element);
    }
}

}  // namespace
}  // namespace tarv
