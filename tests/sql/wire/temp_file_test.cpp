/*
 * Checks how temporary files are named, that a name already in use is passed over, and that a
 * failed removal ends up in the log. A name is "sql" followed by a number in base 52, with the
 * process id above the low 16 bits and a random number in them. The tests decode that number to
 * compare it or to predict the next name.
 */
#include "sql/wire/temp_file.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "env/log/log.h"
#include "platform/process.h"
#include "support/environment.h"

namespace tarv {
namespace {

constexpr std::string_view kDigits = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Reverses sql_temp_file_letters. The lowest digit comes first, so the loop runs from the end:
// "dab" gives 1, then 52, then 52 * 52 + 3 = 2707. Letters must come from kDigits.
uint64_t number_of(std::string_view letters) {
    uint64_t number = 0;
    for (size_t i = letters.size(); i-- > 0;) number = number * kDigits.size() + kDigits.find(letters[i]);
    return number;
}

TEST(TemporaryFiles, NameTheProcessAndARandomNumberInBaseFiftyTwo) {
    EXPECT_EQ(sql_temp_file_letters(0), "a");
    EXPECT_EQ(sql_temp_file_letters(51), "Z");
    EXPECT_EQ(sql_temp_file_letters(52), "ab");
    EXPECT_EQ(sql_temp_file_letters(52 * 52 + 3), "dab");

    test::Environment environment;
    const auto file = SQLTempFile::Create();
    const std::filesystem::path path = file->Path();
    const std::string name = path.filename().string();
    ASSERT_EQ(name.substr(0, 3), "sql");
    EXPECT_EQ(number_of(name.substr(3)) >> 16, static_cast<uint64_t>(platform::process_id()));
    EXPECT_TRUE(std::filesystem::exists(path));
}

// The numbers come from the standard minimal generator seeded once with the time, so a test that knows when the
// first file was made knows the next name and can take it first.
TEST(TemporaryFiles, ANameThatExistsIsTriedAgainAndLeftAlone) {
    test::Environment environment;
    const std::time_t before = std::time(nullptr);
    auto first = SQLTempFile::Create();
    const std::time_t after = std::time(nullptr);
    const std::filesystem::path directory = std::filesystem::path(first->Path()).parent_path();
    const uint64_t number = number_of(std::filesystem::path(first->Path()).filename().string().substr(3));
    const uint64_t process = number & ~uint64_t{0xFFFF};

    std::set<std::string> taken;
    // The clock may have ticked during Create, so each second in between is tried as the seed.
    // Only a seed whose first draw matches the first file's number is used; its second draw gives
    // the name to occupy.
    for (std::time_t seed = before; seed <= after; ++seed) {
        std::minstd_rand generator(static_cast<uint32_t>(seed));
        if (generator() % 32768 != (number & 0xFFFF)) continue;
        const std::string next = (directory / ("sql" + sql_temp_file_letters(process | generator() % 32768))).string();
        std::ofstream(next) << "another's";
        taken.insert(next);
    }
    ASSERT_FALSE(taken.empty()) << "the numbers come from elsewhere";

    auto second = SQLTempFile::Create();
    EXPECT_EQ(taken.count(second->Path()), 0u);
    second->Write("x", 1);
    // Both files are destroyed before the check, so a removal that hit an occupied name would show
    // below.
    first.reset();
    second.reset();
    for (const std::string& path : taken) {
        std::ifstream in(path);
        std::string content;
        std::getline(in, content);
        EXPECT_EQ(content, "another's") << path;
        std::filesystem::remove(path);
    }
}

TEST(TemporaryFiles, AFileThatCannotBeRemovedIsLoggedNotThrown) {
    test::Environment environment;
    log_start_program("test");
    auto file = SQLTempFile::Create();
    const std::string path = file->Path();
    // Taking the file away first makes the removal in the destructor fail.
    std::filesystem::remove(path);
    EXPECT_NO_THROW(file.reset());
    EXPECT_NE(environment.logs().find("Failed to remove temporary file '" + path + "'"), std::string::npos)
        << environment.logs();
}

}  // namespace
}  // namespace tarv
