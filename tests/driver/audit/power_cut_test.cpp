// A power cut at each write and sync of a commit, a rollover and a header move: every reported transaction is in
// the trail, the trail reads as sound, and the next commit works.

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "db/common/commands.h"
#include "driver/common/errors.h"
#include "layer_fixture.h"
#include "platform/file.h"
#include "support/power_cut_system_calls.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using namespace driver;

class PowerCuts : public LayerFixture {
protected:
    PowerCuts() {
        environment.write("lib/audit_spec", "tccom:*:TOSEQ 3 MAXSEQSIZE 64K\n");
        ::setenv("AUD_NO_MINSEQSIZE", "1", 1);
    }

    TableSpec& customers(size_t columns = 2) {
        std::vector<ColumnSpec> specs = {{"cuno", 6, 8}, {"name", 6, 1000}, {"kind", 1, 1}};
        specs.resize(columns);
        TableSpec& made = table("tccom001", 100, specs);
        EXPECT_EQ(describe(made), 0);
        return made;
    }

    int commit_rows(TableSpec& on, int rows) {
        for (int i = 0; i < rows; ++i) {
            if (insert(on, {formatted("C%07d", i), "x"}) != 0) return -1;
        }
        return commit();
    }

    /// The process that lost its power starts again: nothing that it held is left.
    TableSpec& restart(size_t columns) {
        for (dbs_session* each : {&session, &other_session}) {
            each->tables.clear();
            each->layer_data.reset();
            layer->attach_session(*each);
        }
        for (TableSpec& each : tables) each.dd.layer_data.reset();
        return customers(columns);
    }

    /// For each cut from the first on, and for `seeds` choices of the pages that the disk kept: `before` brings the
    /// trail to where the commit of `rows` images starts, which is cut; then the trail must hold what was reported and
    /// take the next commit.
    void cut_each_call(const std::function<void(TableSpec&)>& before, int rows, size_t columns, uint32_t seeds = 1) {
        for (int call = 0;; ++call) {
            const int cut_at = call / static_cast<int>(seeds) + 1;
            const auto seed = static_cast<uint32_t>(seeds == 1 ? cut_at : call);
            SCOPED_TRACE(formatted("cut at call %d, seed %u", cut_at, seed));
            std::filesystem::remove_all(environment.path("trails"));
            TableSpec* on = &restart(2);
            before(*on);
            const size_t reported = trail().committed().size();
            if (columns != 2) on = &restart(columns);
            bool cut = false;
            int result = 0;
            {
                PowerCutSystemCalls calls(cut_at, seed);
                result = commit_rows(*on, rows);
                cut = calls.cut();
                if (cut) calls.settle();
            }
            // The next open repairs what the cut left, under the lock that readers take too.
            on = &restart(columns);
            ASSERT_EQ(commit_rows(*on, 1), 0) << environment.logs();
            const ReadTrail after = trail();
            ASSERT_EQ(after.fault, "") << environment.logs();
            const size_t found = after.committed().size();
            if (result == 0) {
                ASSERT_EQ(found, reported + 2);
            }
            ASSERT_TRUE(found == reported + 1 || found == reported + 2) << found;
            if (!cut) break;
        }
    }
};

TEST_F(PowerCuts, DuringTheCommitThatMakesATrailLeaveOneThatTheNextCommitTakes) {
    cut_each_call([](TableSpec&) {}, 3, 2, 16);
}

TEST_F(PowerCuts, DuringACommitKeepEveryReportedTransaction) {
    cut_each_call([&](TableSpec& on) { ASSERT_EQ(commit_rows(on, 2), 0); }, 3, 2);
}

TEST_F(PowerCuts, DuringARolloverKeepEveryReportedTransaction) {
    cut_each_call(
        [&](TableSpec& on) {
            ASSERT_EQ(commit_rows(on, 30), 0);
            ASSERT_EQ(commit_rows(on, 30), 0);
        },
        30, 2, 4);
}

TEST_F(PowerCuts, DuringAHeaderMoveKeepEveryReportedTransaction) {
    cut_each_call(
        [&](TableSpec& on) {
            for (int i = 0; i < 8; ++i) ASSERT_EQ(commit_rows(on, 30), 0);
            mark_removed("tccom001", 100, 0);
            ASSERT_TRUE(platform::remove_file(sequence_path(info_path("tccom001", 100), 0)));
        },
        1, 3);
}

}  // namespace
}  // namespace tarv::test
