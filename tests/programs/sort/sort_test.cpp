#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "support/environment.h"
#include "text/collation.h"
#include "text/locale.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

std::string random_lines(size_t count, uint32_t seed, size_t longest = 40) {
    std::mt19937 random(seed);
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        const size_t length = random() % (longest + 1);
        for (size_t j = 0; j < length; ++j) text += static_cast<char>(0x20 + random() % 95);
        text += '\n';
    }
    return text;
}

/// Lines of fields as a report program writes them: fixed-width fields between bars.
std::string report_lines(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += std::to_string(random() % 2000) + "|";
        for (int j = 0; j < 3; ++j) text += static_cast<char>('a' + random() % 6);
        text += "|" + std::to_string(random() % 100000) + ".";
        text += std::to_string(random() % 100) + "|";
        for (int j = 0; j < 8; ++j) text += static_cast<char>(0x20 + random() % 95);
        text += '\n';
    }
    return text;
}

class Sort : public testing::Test {
protected:
    ProgramResult sort(std::vector<std::string> arguments, std::string_view input = {}) const {
        return environment_.run("sort", std::move(arguments), input);
    }

    /// What GNU sort makes of the file in the C locale.
    std::string gnu_sort(std::vector<std::string> arguments, const std::string& file) const {
        arguments.insert(arguments.begin(), "--parallel=1");
        arguments.push_back(environment_.path(file));
        const ProgramResult result =
            run_program({.program = "/usr/bin/sort", .arguments = arguments, .variables = {"LC_ALL=C"}});
        EXPECT_EQ(result.status, 0) << result.errors;
        return result.output;
    }

    Environment environment_;
};

TEST_F(Sort, TheStoreOrdersPrintableAsciiByItsBytes) {
    ASSERT_EQ(TSSchange_locale("ISO-8859-1", nullptr), 0);
    for (char32_t c = 0x20; c < 0x7F; ++c) EXPECT_EQ(TSSwc_weight(c), c);
}

TEST_F(Sort, OrdersAMillionLinesAsTheCLocaleDoes) {
    environment_.write("whole", random_lines(1'000'000, 1));
    environment_.write("report", report_lines(1'000'000, 2));
    environment_.write("report.copy", environment_.read("report"));
    const ProgramResult whole = sort({"whole", "-o", "whole.sorted"});
    ASSERT_EQ(whole.status, 0) << whole.errors;
    EXPECT_TRUE(environment_.read("whole.sorted") == gnu_sort({}, "whole"));

    const ProgramResult keyed = sort({"-t|", "+1r", "-2", "+0n", "-1", "+2n", "-3", "report", "-o", "report"});
    ASSERT_EQ(keyed.status, 0) << keyed.errors;
    EXPECT_TRUE(environment_.read("report") == gnu_sort({"-t|", "-k2,2r", "-k1,1n", "-k3,3n"}, "report.copy"));
}

}  // namespace
}  // namespace tarv::test
