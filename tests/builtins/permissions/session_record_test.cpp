/*
 * Checks how the stored text of a session becomes the program, mode, main table and forms of a
 * process. OneSession hands the text out in rows, and read_session_record must join them before it
 * splits the fields. Each read uses up its table, while the process is kept from one read to the
 * next.
 */
#include "builtins/permissions/session_record.h"

#include <gmock/gmock.h>

#include <cstdlib>

#include "env/settings/variables.h"
#include "vm/harness/test_machine.h"

namespace tarv::builtins {
namespace {

/// Holds one session's text, in rows as the tools write them.
class OneSession : public ToolsTable {
public:
    explicit OneSession(std::string text) : text_(std::move(text)) {}

    std::optional<std::string> find(std::string_view key) override {
        // The session name is filled up with blanks before the 01, and no other key is found.
        return key.ends_with("progtccom1100m000   01") ? next() : std::nullopt;
    }

    std::optional<std::string> next() override {
        // A flag and 79 characters make a row. The flag is 1 while more text follows, so a text of
        // exactly 79 is a single row with 0.
        constexpr size_t kRow = 79;
        const std::string row = (text_.size() > kRow ? '1' : '0') + text_.substr(0, kRow);
        text_.erase(0, kRow);
        return row;
    }

private:
    std::string text_;
};

class SessionRecords : public testing::Test {
protected:
    bool read(std::string text) {
        OneSession table(std::move(text));
        process.session_name = "tccom1100m000";
        return read_session_record(process, &table);
    }

    test::TestMachine vm;
    mir_process process{2, "session"};
};

TEST_F(SessionRecords, NameTheProgramAndItsForms) {
    // These 88 characters take two rows, and "last" comes from the second. A form entry has 18
    // characters: a number, the name and two digits, as in 02, tccom1100m0002, 34.
    ASSERT_TRUE(read("ottstpstandard:otccom1100|14|tccom001|3|4||01tccom1100m00011202tccom1100m000234|a|b|last"));
    const SessionRecord& record = process.extension<SessionRecord>();
    EXPECT_EQ(process.program_name, "ottstpstandard");
    EXPECT_EQ(process.program_mode, 0x44);
    EXPECT_EQ(process.main_table, "tccom001");
    ASSERT_EQ(record.forms.size(), 2);
    EXPECT_EQ(record.forms[1].name, "ftccom1100m0002");
    EXPECT_THAT(record.forms[1].digits, testing::ElementsAre(3, 4));
    EXPECT_EQ(record.text_fields, "last");
}

TEST_F(SessionRecords, HaveVariantsForSourceControlGroups) {
    const std::string text = "oplain||||||||||{red}ored||||||||||{blue}oblue||||||||||";
    // A group without a variant is passed over. With "blue:red" the order in the text decides, and
    // red stands first there.
    for (const auto& [groups, program] :
         {std::pair("green", "oplain"), {"green:blue", "oblue"}, {"blue:red", "ored"}}) {
        process.dyn_path_elems = groups;
        ASSERT_TRUE(read(text));
        EXPECT_EQ(process.program_name, program);
    }
    // Without groups of its own the process takes the one group that the variable names.
    process.dyn_path_elems.reset();
    // "red:blue" is taken as one name here, which no variant has, so the plain text is used.
    for (const auto& [group, program] : {std::pair("blue", "oblue"), {"red:blue", "oplain"}, {"", "oplain"}}) {
        al_setenv("TARV_SCM_GRP", group);
        ASSERT_TRUE(read(text));
        EXPECT_EQ(process.program_name, program) << group;
    }
    ::unsetenv("TARV_SCM_GRP");
}

TEST_F(SessionRecords, ThatAreCorruptRefuseTheSession) {
    EXPECT_FALSE(read(std::string(40, '|')));
    // The form entry has 7 characters instead of 18.
    EXPECT_FALSE(read("oprogram||||||01short||||"));
}

}  // namespace
}  // namespace tarv::builtins
