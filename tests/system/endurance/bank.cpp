#include "system/endurance/bank.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "platform/file.h"
#include "support/postgres/direct_connection.h"
#include "support/runtime.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using namespace std::chrono_literals;

constexpr int kDesks = 4, kAccounts = 40, kOpeningBalance = 1000;
constexpr const char* kWays[] = {"delayed", "sql", "stubborn"};

constexpr const char* kAuditQuery = R"(
WITH acknowledged (teller, serial) AS (SELECT * FROM unnest('{%s}'::integer[], '{%s}'::integer[])),
     bookings (account, change) AS (
         SELECT t_payer, -t_amount FROM ttcbnk002000 UNION ALL SELECT t_payee, t_amount FROM ttcbnk002000),
     changes AS (SELECT account, sum(change) AS change FROM bookings GROUP BY account)
SELECT %d - sum(t_balance),
       count(*) FILTER (WHERE t_balance <> %d + coalesce(change, 0)),
       (SELECT count(*) FROM (TABLE acknowledged EXCEPT SELECT t_teller, t_serial FROM ttcbnk002000) lost),
       (SELECT count(*) FROM acknowledged)
FROM ttcbnk001000 LEFT JOIN changes ON account = t_account)";

std::string notes_file(int teller) {
    return formatted("tmp/notes.%d", teller);
}

std::vector<int32_t> processes_working_in(const std::string& directory, std::string_view program) {
    const std::string wanted = platform::canonical_path(directory).value_or(directory);
    std::vector<int32_t> found;
    for (const std::string& name : platform::list_directory("/proc").value_or({})) {
        const auto id = parse_integer<int32_t>(name);
        if (id && platform::canonical_path("/proc/" + name + "/cwd").value_or("") == wanted &&
            trim(platform::read_file("/proc/" + name + "/comm").value_or("")) == program) {
            found.push_back(*id);
        }
    }
    return found;
}

}  // namespace

Bank::Bank() {
    const std::string here = source_path("tests/system/endurance/");
    std::filesystem::copy(here + "dictionary", environment_.path("application"),
                          std::filesystem::copy_options::recursive);
    install_program(environment_, "bank", read_file(here + "programs/open_bank.src"));
    install_program(environment_, "teller", read_file(here + "programs/teller.src"));
    const ProgramResult opened =
        run_runtime(environment_, {"./bank", std::to_string(kAccounts), std::to_string(kOpeningBalance)});
    if (opened.status != 0 || !opened.output.empty()) throw std::runtime_error(opened.output + environment_.logs());
    for (int desk = 0; desk < kDesks; ++desk) tellers_.push_back(hire(desk));
}

Bank::~Bank() {
    close();
}

Teller Bank::hire(int desk) {
    const int number = ++hired_;
    auto runtime = platform::ChildProcess::start(
        {.program = environment_.path("bin/ntvekta"),
         .arguments = {"-server", "-install", "-logfile", environment_.path(formatted("log/teller.%d", number)),
                       "./teller", std::to_string(number), kWays[number % std::size(kWays)], std::to_string(kAccounts),
                       environment_.path(notes_file(number))},
         .variables = {desk == 0 ? "QDM_DRIVER=db2lib" : "QDM_DRIVER=db2"},
         .directory = environment_.root()});
    if (!runtime) throw std::runtime_error(runtime.error().text());
    return {number, std::move(*runtime)};
}

std::vector<int32_t> Bank::drivers() const {
    return processes_working_in(environment_.root(), "pelgar");
}

std::vector<int32_t> Bank::server_processes() const {
    return processes_working_in(environment_.path("db/data"), "postgres");
}

std::vector<int32_t> Bank::postmaster() const {
    const std::string record = environment_.read("db/data/postmaster.pid");
    std::vector<int32_t> ids = server_processes();
    std::erase_if(ids, [&](int32_t id) { return !record.starts_with(formatted("%d\n", id)); });
    return ids;
}

/// Without a last line that is cut short.
std::string Bank::notes_of(int teller) const {
    const std::string notes = environment_.read(notes_file(teller));
    return notes.substr(0, notes.rfind('\n') + 1);
}

bool Bank::resume_business() {
    // The first new note may be of a commit that was made before the kill.
    constexpr ptrdiff_t kProof = 2;
    const auto commits = [&](const Teller& teller) { return std::ranges::count(notes_of(teller.number), '\n'); };
    std::vector<ptrdiff_t> goals;
    for (const Teller& teller : tellers_) goals.push_back(commits(teller) + kProof);

    return eventually([&] {
        bool all_work = true;
        for (int desk = 0; desk < kDesks; ++desk) {
            if (tellers_[desk].runtime.wait_for(5ms)) {
                tellers_[desk] = hire(desk);
                goals[desk] = kProof;
            }
            all_work &= commits(tellers_[desk]) >= goals[desk];
        }
        return all_work;
    });
}

void Bank::close() {
    for (Teller& teller : tellers_) {
        teller.runtime.kill();
        teller.runtime.wait();
    }
    tellers_.clear();
}

Audit Bank::audit() const {
    std::vector<std::string> tellers, serials;
    for (int teller = 1; teller <= hired_; ++teller) {
        const std::string notes = notes_of(teller);
        for (const std::string_view serial : split_lines(notes)) serials.emplace_back(serial);
        tellers.resize(serials.size(), std::to_string(teller));
    }
    const postgres::Rows answer =
        DirectConnection().execute(formatted(kAuditQuery, join(tellers, ",").c_str(), join(serials, ",").c_str(),
                                             kAccounts * kOpeningBalance, kOpeningBalance));
    const auto field = [&](int column) { return parse_integer<int64_t>(answer.at(0, column).bytes.value()).value(); };
    return {field(0), field(1), field(2), field(3)};
}

std::string Bank::logs() const {
    return environment_.logs() + environment_.read("db/server.log");
}

}  // namespace tarv::test
