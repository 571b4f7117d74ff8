// A driver program that dies under a runtime whose statements it serves through its SQL agent.

#include <gmock/gmock.h>

#include <csignal>
#include <optional>

#include "platform/process.h"
#include "support/postgres/direct_connection.h"
#include "support/runtime.h"
#include "support/sample_dictionary.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using namespace std::chrono_literals;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

/// Fills the table with 100 rows and commits them; then, in dialect 6, WORK, and at its first row or change it says
/// "up". Each runtime reads its own table.
constexpr const char* kProgram = R"(#pragma language sql switch 6
table tTABLE
function main()
{
	long number, rows, statement, size
	string name(30)

	db.create.table(tTABLE)
	for number = 1 to 100
		TABLE.KEY = str$(number)
		TABLE.name = "n" & str$(number)
		db.insert(tTABLE)
	endfor
	commit.transaction()
	WORK
	vek.mesg$("rows " & str$(rows))
}
)";

/// Every row, slowly; at its first row the read waits until the file NAME.go is there, so that the driver's loss comes
/// while it reads, however long the other runtime takes to start.
constexpr const char* kRead = R"(select TABLE.name:name from TABLE
	selectdo
		rows = rows + 1
		if rows = 1 then
			vek.mesg$("up")
			while file.stat("NAME.go", size) <> 0
				suspend(10)
			endwhile
		endif
		suspend(WAIT)
	endselect)";

/// Every row changed, and the transaction kept open while the driver is asked for a row now and then.
constexpr const char* kUpdate = R"(statement = sql.parse("UPDATE TABLE SET name = 'changed'", 1025)
	if statement = 0 or sql.exec(statement) <> 0 then
		vek.mesg$("failed " & str$(e))
	endif
	select count(*):rows from TABLE where TABLE.name = 'changed'
	selectdo
	endselect
	vek.mesg$("changed " & str$(rows))
	vek.mesg$("up")
	while 1
		suspend(50)
		db.first(tTABLE)
	endwhile)";

class DriverLoss : public testing::Test {
protected:
    DriverLoss() {
        install_sample_dictionary(environment);
        add_reference_counters(environment);
        environment.write("lib/tabledef6.2", "*:*:db2\n");
    }
    ~DriverLoss() override {
        for (std::optional<platform::ChildProcess>* runtime : {&first, &second})
            if (*runtime) (*runtime)->kill();
    }

    /// Returns when the program has said "up" in its log.
    std::optional<platform::ChildProcess> start(const std::string& name, const char* table, const char* key,
                                                const char* work, const char* wait) {
        std::string source = replaced(replaced(kProgram, "WORK", work), "WAIT", wait);
        source = replaced(replaced(replaced(source, "TABLE", table), "KEY", key), "NAME", name);
        install_program(environment, name, source, {"-6"});
        const std::string log = environment.path(name + ".log");
        auto runtime =
            platform::ChildProcess::start({.program = environment.path("bin/ntvekta"),
                                           .arguments = {"-server", "-install", "-logfile", log, "./" + name},
                                           .directory = environment.root()});
        EXPECT_TRUE(runtime);
        EXPECT_TRUE(eventually([&] { return environment.read(name + ".log").find(":up\n") != std::string::npos; }))
            << environment.read(name + ".log") << environment.logs();
        return runtime ? std::optional(std::move(*runtime)) : std::nullopt;
    }

    /// Lets the read of the runtime named `name` go on past its first row.
    void let_read_on(const std::string& name) const { environment.write(name + ".go", ""); }

    /// The runtime's only child: its driver program.
    static void kill_driver(const platform::ChildProcess& runtime) {
        const std::string children = read_file(formatted("/proc/%d/task/%d/children", runtime.id(), runtime.id()));
        ASSERT_EQ(::kill(parse_integer<int32_t>(trim(children)).value(), SIGKILL), 0);
    }

    static std::string replaced(std::string text, std::string_view what, std::string_view by) {
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
            text.replace(at, what.size(), by);
        return text;
    }

    Environment environment;
    std::optional<platform::ChildProcess> first, second;
};

TEST_F(DriverLoss, InAFetchEndsTheRuntimeAndNoOther) {
    first = start("reader", "tccom002", "srep", kRead, "50");
    second = start("other", "tccom001", "cuno", kRead, "10");
    ASSERT_TRUE(first && second);
    kill_driver(*first);
    for (const char* name : {"reader", "other"}) let_read_on(name);
    EXPECT_EQ(first->wait_for(30s).value().code, 1);
    EXPECT_THAT(environment.read("reader.log"), HasSubstr("Detected database server termination"));
    EXPECT_EQ(second->wait_for(60s).value().code, 0) << environment.read("other.log");
    EXPECT_THAT(environment.read("other.log"), HasSubstr("rows 100"));
}

TEST_F(DriverLoss, InAnUpdateEndsTheRuntimeAndLeavesNothingOfTheUpdate) {
    first = start("writer", "tccom002", "srep", kUpdate, "0");
    second = start("other", "tccom001", "cuno", kRead, "10");
    ASSERT_TRUE(first && second);
    EXPECT_THAT(environment.read("writer.log"), AllOf(Not(HasSubstr("failed")), HasSubstr("changed 100")));
    kill_driver(*first);
    let_read_on("other");
    EXPECT_EQ(first->wait_for(30s).value().code, 1);
    EXPECT_THAT(environment.read("writer.log"), HasSubstr("Detected database server termination"));
    EXPECT_EQ(second->wait_for(60s).value().code, 0) << environment.read("other.log");
    const DirectConnection database;
    EXPECT_EQ(database.number("select count(*) from ttccom002000"), 100);
    EXPECT_EQ(database.number("select count(*) from ttccom002000 where t_name like 'changed%'"), 0);
}

}  // namespace
}  // namespace tarv::test
