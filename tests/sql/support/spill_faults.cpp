/*
 * Runs the same tree again and again while a different write fails each time, and checks the
 * error, the rows and the cleanup. A first run without a fault supplies the expected rows.
 */
#include "sql/support/spill_faults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "env/files/directories.h"
#include "platform/descriptor.h"
#include "sql/base/exceptions.h"
#include "sql/support/rows.h"

namespace tarv::test {

std::vector<std::string> temporary_files() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(*al_get_qrv_tmp()))
        names.push_back(entry.path().filename().string());
    return names;
}

int run_with_each_write_failing(const std::function<std::unique_ptr<SQLRowSource>()>& make) {
    const std::string expected = [&] {
        std::unique_ptr<SQLRowSource> tree = make();
        prepare_tree(*tree);
        return rows_text(run_tree(*tree));
    }();
    int failures = 0;
    // Ends with the first run that gets through: if a run makes three writes, runs 1 to 3 fail,
    // run 4 succeeds and the answer is 3.
    for (int failing = 1;; ++failing) {
        bool failed = false;
        {
            std::unique_ptr<SQLRowSource> tree = make();
            prepare_tree(*tree);
            platform::fail_nth_write(failing, ENOSPC);
            try {
                EXPECT_EQ(rows_text(run_tree(*tree)), expected) << failing;
            } catch (const SQLException& error) {
                EXPECT_STREQ(error.GetSQLState(), "QP020") << failing;
                failed = true;
            }
            // Cleared on success too, where the chosen write never came and the fault would still
            // be pending.
            platform::fail_nth_write(0, 0);
            tree->Break();
        }
        EXPECT_TRUE(temporary_files().empty()) << failing;
        if (!failed) return failures;
        ++failures;
    }
}

}  // namespace tarv::test
