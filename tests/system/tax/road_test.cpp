// The main road of the tax bridge: a 4GL program starts it through the shell server and asks it for addresses and
// taxes, on both products; the amounts are those that an outside judge works out from the same tables.
#include <gmock/gmock.h>

#include <signal.h>

#include <cstdlib>
#include <initializer_list>

#include "platform/file.h"
#include "support/runtime.h"
#include "support/tax/bridge_fixture.h"
#include "support/tax/vertex_fixture.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

std::vector<std::string> got_lines(const std::string& output) {
    std::vector<std::string> lines;
    for (const std::string_view line : split_lines(output)) {
        if (line.starts_with("got ")) lines.emplace_back(line.substr(4));
    }
    return lines;
}

class Road : public VertexBridgeTest {
protected:
    void SetUp() override {
        install_program(environment, "taxes", read_file(source_path("tests/system/tax/taxes.src")));
        output_key = -2;  // the program makes its own box
    }

    ProgramResult run_taxes(const std::string& subprovider, const std::vector<std::string>& requests,
                            const char* answers_each = "0") {
        std::vector<std::string> words = {"./taxes", input_name, output_name, subprovider, answers_each};
        words.insert(words.end(), requests.begin(), requests.end());
        for (const std::string& variable : variables) {
            const size_t equals = variable.find('=');
            ::setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
        }
        return run_runtime(environment, words);
    }

    /// The Taxware amounts and rates of the levels, as SQLite works them out from the rate table.
    std::string sqlite_taxes(const char* levels, double amount) {
        const std::string script = formatted(
            "import csv, sqlite3, sys\n"
            "db = sqlite3.connect(':memory:')\n"
            "db.execute('CREATE TABLE rates (geo TEXT, level INTEGER, rate REAL)')\n"
            "db.executemany('INSERT INTO rates VALUES (?, ?, ?)', [(r['geo'], int(r['level']), float(r['rate']))"
            " for r in csv.DictReader(open(sys.argv[1]))])\n"
            "levels = [%s]\n"
            "rate = lambda l: (db.execute(\"SELECT rate FROM rates WHERE geo = '01' AND level = ?\", (l,)).fetchone()"
            " or (0,))[0]\n"
            "amounts = [db.execute('SELECT printf(\"%%f\", ? * ?)', (%f, rate(l))).fetchone()[0] for l in levels]\n"
            "rates = [db.execute('SELECT printf(\"%%f\", ?)', (rate(l),)).fetchone()[0] for l in levels]\n"
            "print('~'.join(amounts + rates), end='')\n",
            levels, amount);
        const ProgramResult result =
            run_program({.program = "python3", .arguments = {"-c", script, environment.path("avp/tax/rates.csv")}});
        EXPECT_EQ(result.status, 0) << result.errors;
        return result.output;
    }
};

TEST_F(Road, TaxwareAnswersAddressesAndTaxes) {
    install_taxware();
    const ProgramResult result = run_taxes(
        "1",
        {"8~2~1~1~1~", "9~2~1~1~0~Addison~TX~75001~", "8~1~1~1~1~",
         data_message(1, 1, 47, {{6, "San Francisco"}, {7, "CA"}, {8, "94101"}, {9, "01"}, {24, "200"}, {29, "P1"}}),
         "8~1~1~1~1~", data_message(1, 1, 57, {{6, "San Francisco"}, {9, "01"}, {24, "200"}, {29, "P1"}})});
    EXPECT_THAT(result.output, HasSubstr("box 1\nstarted 0\nack 10~0~1~1~0~~\n")) << result.errors;
    const std::vector<std::string> got = got_lines(result.output);
    ASSERT_EQ(got.size(), 11u) << result.output << result.errors;
    EXPECT_EQ(got[0], "10~0~1~1~0~~");
    EXPECT_EQ(got[1], "6~2~1~1~3~29~");
    EXPECT_THAT(got[2], HasSubstr("~Dallas"));
    EXPECT_EQ(got[5], "10~0~1~1~0~~");
    EXPECT_EQ(got[6], "6~1~1~1~1~0~");
    // A text of the record ends each row; its trailing blanks are gone, as strip$ printed it.
    EXPECT_EQ(got[7], "7~1~1~1~1~" + sqlite_taxes("1, 2, 3, 4, 5", 200) + "~1~San Francisco            ~");
    EXPECT_EQ(got[10], "7~1~1~1~1~" + sqlite_taxes("0, 1, 2, 3, 7, 6, 4, 5", 200) + "~1~San Francisco            ~");
    EXPECT_THAT(result.output, HasSubstr("end -1\n"));
}

TEST_F(Road, VertexAnswersAddressesAndTaxes) {
    install_vertex();
    const ProgramResult result = run_taxes("2", {"8~2~1~2~1~", "9~2~1~2~0~Springfield~CA~~", "8~1~1~2~1~",
                                                 vertex_tax({}), "8~1~1~2~1~", vertex_tax({}, true)});
    EXPECT_THAT(result.output, HasSubstr("ack 10~0~1~2~0~~\n")) << result.errors;
    const std::vector<std::string> got = got_lines(result.output);
    ASSERT_EQ(got.size(), 13u) << result.output << result.errors;
    EXPECT_EQ(got[1], "6~2~1~2~5~0~");
    EXPECT_EQ(got[2], "7~2~1~2~1~Springfield~CA~~050000075~County 75~");
    EXPECT_EQ(got[9], expected_vertex_row(false));
    EXPECT_EQ(got[12], expected_vertex_row(true));
}

TEST_F(Road, EveryStatusOfBothProductsReachesTheProgram) {
    install_taxware();
    install_vertex();
    const struct {
        const char* subprovider;
        std::vector<std::pair<std::string, std::string>> requests;  // data, status
    } products[] = {
        {"1",
         {{"9~2~1~1~0~~CA~99914~", "1114"},
          {data_message(1, 1, 47, {{9, "01"}, {24, "200"}, {29, "G5"}}), "1205"},
          {data_message(1, 1, 47, {{9, "01"}, {24, "200"}, {29, "J2"}}), "1302"},
          {data_message(1, 1, 47, {{9, "01"}, {24, "200"}, {29, "J99"}}), "1399.101"},
          {data_message(1, 1, 47, {{9, "01"}, {24, "200"}, {29, "TO99"}}), "1399.0001"}}},
        {"2",
         {{"9~2~1~2~0~Nowhere~NV~~", "1402"},
          {vertex_tax({{27, "F_PRODUCT"}}), "1525"},
          {vertex_tax({{27, "F_INVOICE"}}), "1521"},
          {vertex_tax({{27, "F_CUSTOMER"}}), "1535"},
          {vertex_tax({{27, "F_REGISTER"}}), "1523"},
          {vertex_tax({{27, "F_COMPANY"}}), "1527"},
          {vertex_tax({{27, "F_AREA"}}), "1524"},
          {vertex_tax({{27, "F_CALC"}}), "1526"},
          {vertex_tax({{27, "F_INV"}}), "1520"},
          {vertex_tax({{27, "F_STATE"}}), "1528"},
          {vertex_tax({{27, "F_CITY"}}), "1529"},
          {vertex_tax({{27, "F_COUNTY"}}), "1530"},
          {vertex_tax({{27, "F_DIST"}}), "1531"},
          {vertex_tax({{27, "F_XCOUNTY"}}), "1532"},
          {vertex_tax({{27, "F_XCITY"}}), "1533"},
          {vertex_tax({{27, "F_RESET"}}), "1536"},
          {vertex_tax({{9, "440320000"}}), "1600.0001"},
          {vertex_tax({{9, "450010000"}, {14, "440320000"}}), "1600.001"},
          {vertex_tax({{9, "460010000"}, {19, "440320000"}}), "1600.01"},
          {vertex_tax({{9, "440320000"}, {34, "1"}, {22, "0"}}), "1600.0111"}}},
    };
    for (const auto& product : products) {
        std::vector<std::string> words;
        std::vector<std::string> expected;
        for (const auto& [data, status] : product.requests) {
            const std::string action = data.starts_with("9~2~") ? "2" : "1";
            words.push_back("8~" + action + "~1~" + product.subprovider + "~1~");
            words.push_back(data);
            expected.push_back(formatted("10~0~1~%s~0~~", product.subprovider));
            expected.push_back(formatted("5~0~1~%s~0~%.6f~", product.subprovider, std::stod(status)));
        }
        // Each request is answered by its acknowledgement and its status.
        const ProgramResult result = run_taxes(product.subprovider, words, "2");
        EXPECT_THAT(got_lines(result.output), testing::ElementsAreArray(expected)) << result.errors;
    }
}

/// A program that starts the bridge and then loses its post box or is killed, as the runtime or its shell server.
class Loss : public BridgeTest {
protected:
    void SetUp() override {
        install_taxware();
        install_program(environment, "waits", read_file(source_path("tests/system/tax/waits.src")));
        ::setenv("FISCORLOG", "1", 1);
    }
    void TearDown() override {
        ::unsetenv("FISCORLOG");
        if (runtime && runtime->wait_for(std::chrono::milliseconds(0)) == std::nullopt) runtime->kill();
    }

    void start_program(const char* then) {
        platform::Result<platform::ChildProcess> started = platform::ChildProcess::start(
            {.program = environment.path("bin/ntvekta"),
             .arguments = {"-server", "-install", "-logfile", environment.path("tmp/runtime.log"), "./waits",
                           input_name, output_name, then},
             .directory = environment.root()});
        ASSERT_TRUE(started);
        runtime.emplace(std::move(*started));
        ASSERT_TRUE(eventually([&] { return bridge_log().find("process started") != std::string::npos; }));
    }

    std::string bridge_log() const { return platform::read_file(environment.path("log/log.fiscor")).value_or(""); }

    /// Whether the program has taken the bridge's acknowledgement, which the bridge sends once it has chosen its
    /// provider and taken note of its parent, and waits for more.
    bool acknowledged() const {
        return platform::read_file(environment.path("tmp/runtime.log")).value_or("").find("ack 10~0~1~1~0~~") !=
               std::string::npos;
    }

    /// The bridge's process id, from its first entry.
    int32_t bridge_id() const {
        const std::string log = bridge_log();
        const size_t at = log.find(": Pid ");
        return at == std::string::npos
                   ? -1
                   : parse_integer<int32_t>(std::string_view(log).substr(at + 6, log.find(' ', at + 6) - at - 6))
                         .value_or(-1);
    }

    /// Waits for the bridge to say why it went, for one of `reasons`, and to be gone.
    void expect_gone(std::initializer_list<const char*> reasons) {
        const int32_t bridge = bridge_id();
        ASSERT_GT(bridge, 0);
        EXPECT_TRUE(eventually([&] {
            const std::string log = bridge_log();
            for (const char* reason : reasons)
                if (log.find(std::string(reason) + " gone.") != std::string::npos) return true;
            return false;
        })) << bridge_log();
        EXPECT_TRUE(eventually([&] { return !platform::process_exists(bridge); }));
        EXPECT_EQ(bridge_log().find("exited by user"), std::string::npos);
    }

    std::optional<platform::ChildProcess> runtime;
};

TEST_F(Loss, ClosingThePostBoxEndsTheBridge) {
    start_program("close");
    expect_gone({"Message queue"});
}

TEST_F(Loss, KillingTheRuntimeEndsTheBridge) {
    start_program("wait");
    ASSERT_TRUE(eventually([&] { return acknowledged(); }));
    runtime->kill();
    runtime->wait();
    // Which the bridge sees first, its parent or its queues gone, depends on how the killed runtime's end reaches it.
    expect_gone({"Parent", "Message queue"});
}

TEST_F(Loss, KillingTheShellServerEndsTheBridge) {
    start_program("wait");
    // The bridge notes its parent when it chooses its provider, before it acknowledges: one killed earlier is not the
    // parent that it watches.
    ASSERT_TRUE(eventually([&] { return acknowledged(); }));
    ASSERT_TRUE(eventually([&] { return bridge_id() > 0; }));
    // The bridge's parent is the shell server that started it for the runtime.
    const std::string status = platform::read_file(formatted("/proc/%d/status", bridge_id())).value_or("");
    const size_t at = status.find("PPid:");
    ASSERT_NE(at, std::string::npos);
    const int32_t shell_server =
        parse_integer<int32_t>(trim(std::string_view(status).substr(at + 5, status.find('\n', at) - at - 5)))
            .value_or(-1);
    ASSERT_GT(shell_server, 1);
    ASSERT_EQ(::kill(shell_server, SIGKILL), 0);
    expect_gone({"Parent"});
}

}  // namespace
}  // namespace tarv::test
