// The lines of the session file, taken apart.
#include <gmock/gmock.h>

#include "display/keymaps.h"
#include "display/link_fixture.h"

namespace tarv {
namespace {

// What one session line must yield. x and y are compared only when positioned is true, so rows
// without a position carry zeros there as filler.
struct SessionCase {
    const char* line;
    const char* program;
    bool positioned;
    int32_t x, y, iconic;
    std::vector<std::string> arguments;
};

TEST(SessionFile, ALineGivesItsProgramPlacementAndArguments) {
    // In "  menu#-geom 5 6" the leading blanks are skipped and the # ends the program's name, yet
    // the rest still counts: position (5, 6), iconic 0. Names and options match in either case,
    // and the name comes back in lower case, with byte C4 turned into E4. An unknown option is
    // dropped, but the word after it stays an argument.
    const SessionCase cases[] = {
        {"Prog1 -GEOM 10 20 -iconic a b", "prog1", true, 10, 20, 1, {"a", "b"}},
        {"prog x -iconic y", "prog", false, 0, 0, 1, {"y"}},
        {"  menu#-geom 5 6", "menu", true, 5, 6, 0, {}},
        {"shell one\ttwo", "shell", false, 0, 0, 0, {"one", "two"}},
        {"\xC4RGER -unknown z", "\xE4rger", false, 0, 0, 0, {"z"}},
    };
    for (const SessionCase& expected : cases) {
        const std::optional<DsSessionLine> line = ds_parse_session_line(expected.line);
        // Has to be an ASSERT, because the lines below dereference the optional.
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

TEST(KeyMaps, AnUnknownActionIsReportedFromTheSourceOfTheKeyMaps) {
    test::TestLink link;
    EXPECT_EQ(ds_action_value("quit"), 0);
    EXPECT_EQ(ds_action_value("restart"), kDsActionRestart);
    // Taken once and kept, since a second call would return only what was reported after this one.
    const std::string reports = link.reports();
    EXPECT_THAT(reports, testing::HasSubstr("** Error in function ds_action_value\n\tkeyword : DS_UNKNOWNACTION\n"
                                            "\tfile    : li_init\n"));
    EXPECT_THAT(reports, testing::HasSubstr("\tmessage : Unknown action quit\n"));
    EXPECT_EQ(ds_action_name(kDsActionRestart), "restart actions");
    EXPECT_EQ(ds_action_name(9), "unknown");
}

}  // namespace
}  // namespace tarv
