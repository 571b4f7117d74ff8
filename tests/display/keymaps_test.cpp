// The lines of the session file, taken apart.
#include <gtest/gtest.h>

#include "display/keymaps.h"

namespace tarv {
namespace {

struct SessionCase {
    const char* line;
    const char* program;
    bool positioned;
    int32_t x, y, iconic;
    std::vector<std::string> arguments;
};

TEST(SessionFile, ALineGivesItsProgramPlacementAndArguments) {
    const SessionCase cases[] = {
        {"Prog1 -GEOM 10 20 -iconic a b", "prog1", true, 10, 20, 1, {"a", "b"}},
        {"prog x -iconic y", "prog", false, 0, 0, 1, {"y"}},
        {"  menu#-geom 5 6", "menu", true, 5, 6, 0, {}},
        {"shell one\ttwo", "shell", false, 0, 0, 0, {"one", "two"}},
        {"\xC4RGER -unknown z", "\xE4rger", false, 0, 0, 0, {"z"}},
    };
    for (const SessionCase& expected : cases) {
        const std::optional<DsSessionLine> line = ds_parse_session_line(expected.line);
        ASSERT_TRUE(line) << expected.line;
        EXPECT_EQ(line->program, expected.program) << expected.line;
        EXPECT_EQ(line->placement.position.has_value(), expected.positioned) << expected.line;
        if (line->placement.position) {
            EXPECT_EQ(*line->placement.position, std::pair(expected.x, expected.y)) << expected.line;
        }
        EXPECT_EQ(line->placement.iconic, expected.iconic) << expected.line;
        EXPECT_EQ(line->arguments, expected.arguments) << expected.line;
    }
}

TEST(SessionFile, EmptyLinesAndCommentsStartNothing) {
    for (const char* line : {"", "   ", "# a comment", "  \t# indented"}) {
        EXPECT_FALSE(ds_parse_session_line(line)) << line;
    }
}

}  // namespace
}  // namespace tarv
