#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "driver/admin/users/options.h"

namespace tarv::dba {
namespace {

/// An argument vector whose bytes lie in one block, as the system hands a program its own.
struct ArgumentVector {
    explicit ArgumentVector(std::vector<std::string> words) {
        words.insert(words.begin(), "haskel");
        for (const std::string& word : words) bytes.append(word).push_back('\0');
        size_t at = 0;
        for (const std::string& word : words) {
            pointers.push_back(bytes.data() + at);
            at += word.size() + 1;
        }
    }
    std::span<char* const> arguments() const { return pointers; }
    /// What the system shows of the process's command line.
    std::string shown() const { return bytes; }

    std::string bytes;
    std::vector<char*> pointers;
};

// The passwords of a command line are read, and the argument vector holds them no more; the other values stay.
TEST(UserOptions, ThePasswordsOfTheCommandLineAreClearedOnceRead) {
    ArgumentVector argv({"-a", "anna", "-m", "anna", "-pAnna1pass", "-G", "sales", "-P", "Group1pass", "-c", "tarv",
                         "-i", "Admin1pass", "-o", "Old1pass"});
    DbaContext context;
    ASSERT_EQ(read_options(context, argv.arguments(), true), OptionsRead::kRead);
    EXPECT_EQ(context.user_password, "Anna1pass");
    EXPECT_EQ(context.group_password, "Group1pass");
    EXPECT_EQ(context.admin_password, "Admin1pass");
    EXPECT_EQ(context.current_password, "Old1pass");
    for (const char* secret : {"Anna1pass", "Group1pass", "Admin1pass", "Old1pass"})
        EXPECT_EQ(argv.shown().find(secret), std::string::npos) << secret;
    for (const char* kept : {"-a", "anna", "-p", "sales", "-P", "tarv", "-i", "-o"})
        EXPECT_NE(argv.shown().find(kept), std::string::npos) << kept;
    EXPECT_EQ(argv.shown().size(), argv.bytes.size());

    // A value that begins with '-' is no password on the command line, and is read again as options.
    ArgumentVector absent({"-h", "-m", "d", "-p", "-Gsales"});
    DbaContext again;
    ASSERT_EQ(read_options(again, absent.arguments(), true), OptionsRead::kRead);
    EXPECT_EQ(again.user_password, "");
    EXPECT_EQ(again.group, "sales");
}

}  // namespace
}  // namespace tarv::dba
