#pragma once

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "driver/admin/entry.h"
#include "driver/admin/environment_files.h"
#include "driver/admin/installation.h"
#include "platform/file.h"
#include "support/environment.h"

namespace tarv::dbadm::test {

/// A module whose slots do what a case gives them, over a file in a throw-away environment.
struct AdminTest : testing::Test {
    AdminTest() { dbadm_reset_resources(); }

    int run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "drosk");
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        return dbadm_main(static_cast<int>(arguments.size()), argv.data(), module);
    }

    /// A file as -x writes it for `module`, with the local option set current and QRV the environment's.
    std::string prepared(std::string_view actions = "") {
        EXPECT_EQ(run({"-x", file}), 0);
        std::string text = platform::read_file(file).value_or("");
        replace_once(text, "QRV=\"\"", "QRV=\"" + environment.path("") + "\"");
        replace_once(text, "ID=\"10\"\n\t\tCURRENT=\"FALSE\"", "ID=\"10\"\n\t\tCURRENT=\"TRUE\"");
        replace_once(text, "<ACTION/>", "<ACTION " + std::string(actions) + "/>");
        EXPECT_TRUE(platform::replace_file(file, text, 0600));
        return text;
    }

    static void replace_once(std::string& text, std::string_view from, std::string_view to) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }

    tarv::test::Environment environment;
    std::string file = environment.path("dbadm.xml");
    DatabaseModule module = minimal_module();

    /// Creates both option sets and a help id, and succeeds in every other slot.
    static DatabaseModule minimal_module();
};

}  // namespace tarv::dbadm::test
