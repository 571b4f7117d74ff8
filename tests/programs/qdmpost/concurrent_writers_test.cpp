#include <gmock/gmock.h>

#include <set>
#include <sstream>
#include <thread>

#include "db/common/row.h"
#include "programs/qdmpost/table_tools.h"
#include "support/postgres/direct_connection.h"
#include "support/programs.h"
#include "support/runtime.h"

namespace tarv {
namespace {

/// Inserts rows with keys of its letter, each in a transaction of its own, and says each key once it is committed.
constexpr const char* kWriter = R"(
table ttctst001

function long write.rows(long first, long count)
{
	long n, failed
	for n = first to first + count - 1
		tctst001.id = n
		failed = db.insert(ttctst001, 0)
		if failed then
			abort.transaction()
			return(n)
		endif
		failed = commit.transaction()
		if failed then
			return(n)
		endif
		message("committed " & str$(n))
	endfor
	return(count)
}

function main()
{
	write.rows(lval(argv$(1)), lval(argv$(2)))
}
)";

class ConcurrentWriters : public TableTools {
protected:
    ConcurrentWriters() : TableTools(false) { test::install_program(environment, "writer", kWriter); }

    /// The ids of the rows of tctst001, whose first column it is.
    std::set<int32_t> ids() {
        std::set<int32_t> found;
        for (const std::string& row : rows("tctst001", 0)) found.insert(get_integer(QDM_LONG, ConstRow(row.data(), 4)));
        return found;
    }
};

TEST_F(ConcurrentWriters, NoRowThatAWriterSawCommittedIsLostWhenTheDumpDropsTheTable) {
    // The writers work in the user's company.
    create("tctst001", 3000, fill_every_type, 0);
    std::vector<std::string> said(4);
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i) {
        writers.emplace_back([&, i] {
            said[i] = test::run_runtime(environment, {"./writer", std::to_string((i + 1) * 100000), "400"}).output;
        });
    }
    // Once each writer has committed a row, the dump runs while they write.
    const test::DirectConnection database;
    EXPECT_TRUE(test::eventually([&] {
        return database.number("SELECT count(DISTINCT t_id / 100000) FROM tarv.ttctst001000 WHERE t_id >= 100000") == 4;
    }));
    const test::ProgramResult dumped =
        run("qdmpre", {"-k", "-N", "tctst001", "-C", "0", "-O", environment.path("dump")});
    for (std::thread& writer : writers) writer.join();
    ASSERT_EQ(dumped.status, 0) << dumped.errors;
    EXPECT_FALSE(exists("tctst001", 0));
    const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path("dump")});
    ASSERT_EQ(loaded.status, 0) << loaded.errors;
    const std::set<int32_t> kept = ids();
    std::set<int32_t> committed;
    for (const std::string& output : said) {
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("committed ")) committed.insert(std::stoi(line.substr(10)));
        }
    }
    EXPECT_FALSE(committed.empty()) << said[0];
    for (const int32_t id : committed) EXPECT_TRUE(kept.count(id)) << id << " was committed, and is lost";
}

}  // namespace
}  // namespace tarv
