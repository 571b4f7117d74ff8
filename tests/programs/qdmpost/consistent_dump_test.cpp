// Dumps taken while writers move amounts between accounts, and insert and delete pairs of accounts whose amounts
// cancel out: each dump must hold the sum of all amounts, and a count of accounts that differs from the first by an
// even number.

#include <gmock/gmock.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "programs/qdmpost/table_tools.h"
#include "support/postgres/direct_connection.h"
#include "support/programs.h"
#include "support/runtime.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr int64_t kOpening = 1000;

/// Arguments: the first key of its pairs, the number of accounts, and its rounds.
constexpr const char* kWriter = R"(
#define LOCKED	1

table ttcacc001

long accounts

function boolean book(long account, long change)
{
	tcacc001.account = account
	if db.eq(ttcacc001, LOCKED) <> 0 then
		return(false)
	endif
	tcacc001.balance = tcacc001.balance + change
	return(db.update(ttcacc001) = 0)
}

function boolean move()
{
	long payer, payee, amount

	payer = 1 + random() \ accounts
	payee = 1 + (payer + random() \ (accounts - 1)) \ accounts
	amount = 1 + random() \ 100
	return(book(payer, -amount) and book(payee, amount) and commit.transaction() = 0)
}

function boolean insert.pair(long first, long amount)
{
	tcacc001.account = first
	tcacc001.balance = amount
	if db.insert(ttcacc001) <> 0 then
		return(false)
	endif
	tcacc001.account = first + 1
	tcacc001.balance = -amount
	return(db.insert(ttcacc001) = 0 and commit.transaction() = 0)
}

function boolean delete.one(long account)
{
	tcacc001.account = account
	return(db.eq(ttcacc001, LOCKED) = 0 and db.delete(ttcacc001) = 0)
}

function boolean delete.pair(long first)
{
	return(delete.one(first) and delete.one(first + 1) and commit.transaction() = 0)
}

function main()
{
	long n, pair, done
	boolean inserted, worked

	pair = lval(argv$(1))
	accounts = lval(argv$(2))
	srand(pair)
	for n = 1 to lval(argv$(3))
		if n \ 10 = 0 then
			worked = insert.pair(pair, n)
			inserted = worked
		else
			if n \ 10 = 5 and inserted then
				worked = delete.pair(pair)
				if worked then
					inserted = false
					pair = pair + 2
				endif
			else
				worked = move()
			endif
		endif
		if worked then
			done = done + 1
		else
			abort.transaction()
		endif
	endfor
	message("done " & str$(done))
}
)";

constexpr std::string_view kAccounts = R"(F
:NAME tcacc001.account
:DOMA tclong
F
:NAME tcacc001.balance
:DOMA tclong
F
:NAME tcacc001.Refcntd
:DOMA tclong
F
:NAME tcacc001.Refcntu
:DOMA tclong
I
:INDX 1
:ACTV 1
:DUPL 0
:KEYF tcacc001.account
)";

/// TARV_DUMP_ROWS accounts, 20,000 unless set.
int accounts_wanted() {
    const char* given = std::getenv("TARV_DUMP_ROWS");
    return given ? std::atoi(given) : 20'000;
}

struct Totals {
    int64_t sum = 0;
    int64_t count = 0;
};

Totals totals(const test::DirectConnection& database) {
    const postgres::Rows found = database.execute("SELECT sum(t_balance), count(*) FROM tarv.ttcacc001000");
    return {*parse_integer<int64_t>(found.value(0, 0).value_or("0")),
            *parse_integer<int64_t>(found.value(0, 1).value_or("0"))};
}

class ConsistentDump : public TableTools {
protected:
    // The writers work in the user's company.
    ConsistentDump() : TableTools(false) {
        write("dtcacc001", kAccounts);
        test::install_program(environment, "writer", kWriter);
    }

    void open_accounts() {
        create(
            "tcacc001", 0, [](const qpd_table&, Row, int) {}, 0);
        test::DirectConnection().execute(formatted(
            "INSERT INTO tarv.ttcacc001000 (t_account, t_balance, t_refcntd, t_refcntu) SELECT g, %lld, 0, 0 FROM "
            "generate_series(1, %d) g",
            static_cast<long long>(kOpening), accounts_));
    }

    void expect_whole(const Totals& found, const std::string& what) const {
        EXPECT_EQ(found.sum, kOpening * accounts_) << what;
        EXPECT_EQ((found.count - accounts_) % 2, 0) << what << ": " << found.count << " accounts";
        EXPECT_GE(found.count, accounts_) << what;
    }

    const int accounts_ = accounts_wanted();
};

TEST_F(ConsistentDump, EachDumpUnderFourWritersKeepsTheSumAndTheParityOfTheCount) {
    open_accounts();
    // Enough rounds that the writers outlast the dumps.
    const int rounds = 2000 + accounts_ / 100;
    std::vector<std::string> said(4);
    std::atomic<int> ended = 0;
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i) {
        writers.emplace_back([&, i] {
            said[i] = test::run_runtime(environment, {"./writer", std::to_string(accounts_ + 1 + i * 1'000'000),
                                                      std::to_string(accounts_), std::to_string(rounds)})
                          .output;
            ++ended;
        });
    }
    // Once the writers have added a pair, the dumps run while they write.
    const test::DirectConnection database;
    EXPECT_TRUE(test::eventually([&] { return totals(database).count > accounts_; }));
    constexpr int kDumps = 3;
    for (int i = 0; i < kDumps; ++i) {
        const test::ProgramResult dumped =
            run("qdmpre", {"-s", "-N", "tcacc001", "-C", "0", "-O", environment.path(formatted("dump%d", i))});
        EXPECT_EQ(dumped.status, 0) << dumped.errors << environment.logs();
    }
    EXPECT_EQ(ended, 0) << "the writers ended before the dumps";
    for (std::thread& writer : writers) writer.join();
    for (const std::string& output : said) EXPECT_THAT(output, testing::HasSubstr("done ")) << output;
    expect_whole(totals(database), "after the writers");

    // Each dump loads as a table would be loaded, with its indexes after its rows, in arrays of rows.
    environment.write("lib/defaults/db_resource",
                      environment.read("lib/defaults/db_resource") + "db2_max_array_size:1000\n");
    for (int i = 0; i < kDumps; ++i) {
        drop("tcacc001", 0);
        const test::ProgramResult loaded =
            run("qdmpost", {"-s", "-f", "-r", "10000", "-I", environment.path(formatted("dump%d", i))});
        ASSERT_EQ(loaded.status, 0) << loaded.errors;
        expect_whole(totals(test::DirectConnection()), formatted("dump %d", i));
    }
}

}  // namespace
}  // namespace tarv
