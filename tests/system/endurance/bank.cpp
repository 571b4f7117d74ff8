/*
 * Runs teller processes against a database server, kills processes on request, and decides which
 * of the resulting ends those kills explain. The constructor opens the accounts and hires a teller
 * for each desk. The methods that kill advance round_, and judge_end() later sets a teller's
 * hired_in_round against the round of the last server kill. Tellers note the serials of their
 * commits in files, which resume_business() reads as a sign of progress and audit() as claims to
 * check against the tables. An unexplained end stays in unexplained_ends_, so faults() is never
 * empty again after the first.
 */
#include "system/endurance/bank.h"

#include <signal.h>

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
constexpr const char* kFaultyWay = "faulty";
// A runtime that loses its driver or its database ends with one of these.
constexpr int kEndsOfALostDatabase[] = {EXIT_SUCCESS, EXIT_FAILURE};
// What a runtime logs when its driver has gone away, before it ends with EXIT_FAILURE.
constexpr std::string_view kLostDriverReport = "Detected database server termination";
// A sanitizer writes its report to PATH.PID for a log_path of PATH.
constexpr std::string_view kSanitizerLog = "sanitizer";
constexpr std::string_view kCrashDump = ".dmp";

// The placeholders take the tellers, their serials, the total of all money and the opening
// balance, in that order. unnest pairs the two arrays by position, so they must be equally long. A
// transfer counts once against its payer and once for its payee: an account opened with 1000 that
// paid 30 and received 50 must hold 1020. The coalesce covers accounts without a transfer. It is a
// single statement so that all four figures come from one snapshot.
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

/// Variables that send the reports of the sanitizers of a process and its children to files in `directory`.
std::vector<std::string> sanitizer_reports_to(const std::string& directory) {
    std::vector<std::string> variables;
    for (const std::string variable : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const char* earlier = platform::get_variable(variable.c_str());
        const std::string own = "log_path=" + directory + "/" + std::string(kSanitizerLog);
        // Options that are already set are kept, with the log path added behind a colon. An empty
        // value counts as unset, which avoids a leading colon.
        variables.push_back(variable + "=" + (earlier && *earlier ? std::string(earlier) + ":" + own : own));
    }
    return variables;
}

// The links in /proc show resolved paths, so the directory is resolved too before they are
// compared. Entries whose name is no number are passed over, and a process that ends during the
// search reads as empty and does not match.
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

/// 0 when the process has ended or cannot be read.
int32_t parent_of(int32_t id) {
    const std::string stat = platform::read_file(formatted("/proc/%d/stat", id)).value_or("");
    // The name in parentheses may hold blanks; the state and the parent's id follow the last parenthesis.
    const size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) return 0;
    // For "42 (a b) S 7 1" the rest is " S 7 1": the leading blank gives an empty field 0, the
    // state is field 1 and the parent, 7, is field 2.
    const std::vector<std::string_view> fields = split(std::string_view(stat).substr(name_end + 1), ' ');
    return fields.size() > 2 ? parse_integer<int32_t>(fields[2]).value_or(0) : 0;
}

// Climbs from parent to parent until it meets the ancestor, or reaches process 1 or an unreadable
// one. A process is not its own descendant, and one whose parent has ended is adopted elsewhere
// and no longer counts.
bool descends_from(int32_t id, int32_t ancestor) {
    for (int32_t parent = parent_of(id); parent > 1; parent = parent_of(parent))
        if (parent == ancestor) return true;
    return false;
}

}  // namespace

Bank::Bank(bool with_faulty_teller) : with_faulty_teller_(with_faulty_teller) {
    const std::string here = source_path("tests/system/endurance/");
    std::filesystem::copy(here + "dictionary", environment_.path("application"),
                          std::filesystem::copy_options::recursive);
    install_program(environment_, "bank", read_file(here + "programs/open_bank.src"));
    install_program(environment_, "teller", read_file(here + "programs/teller.src"));
    const ProgramResult opened =
        run_runtime(environment_, {"./bank", std::to_string(kAccounts), std::to_string(kOpeningBalance)});
    // The opening program prints nothing when it succeeds, so any output is a failure even with
    // status 0.
    if (opened.status != 0 || !opened.output.empty()) throw std::runtime_error(opened.output + environment_.logs());
    for (int desk = 0; desk < kDesks; ++desk) tellers_.push_back(hire(desk));
}

Bank::~Bank() {
    close();
}

Teller Bank::hire(int desk) {
    // Numbers start at 1 and are not reused, so each notes file and log belongs to one teller, and
    // audit() can find them all by counting up to hired_.
    const int number = ++hired_;
    // Teller 1 works by "sql", 2 by "stubborn", 3 by "delayed", and 4 by "sql" again. Only number
    // 1 can be faulty, so its replacement works normally.
    const char* way = with_faulty_teller_ && number == 1 ? kFaultyWay : kWays[number % std::size(kWays)];
    std::vector<std::string> variables = sanitizer_reports_to(environment_.path("tmp"));
    // The driver goes with the desk and not with the teller, so a replacement has the same kind as
    // the one before it.
    variables.emplace_back(desk == 0 ? "QDM_DRIVER=db2lib" : "QDM_DRIVER=db2");
    auto runtime = platform::ChildProcess::start(
        {.program = environment_.path("bin/ntvekta"),
         .arguments = {"-server", "-install", "-logfile", environment_.path(formatted("log/teller.%d", number)),
                       "./teller", std::to_string(number), way, std::to_string(kAccounts),
                       environment_.path(notes_file(number))},
         .variables = std::move(variables),
         .directory = environment_.root()});
    if (!runtime) throw std::runtime_error(runtime.error().text());
    return {number, std::move(*runtime), round_};
}

std::vector<int32_t> Bank::drivers() const {
    return processes_working_in(environment_.root(), "pelgar");
}

std::vector<int32_t> Bank::server_processes() const {
    return processes_working_in(environment_.path("db/data"), "postgres");
}

// The first line of the file is the id of the server's first process. The line break in the
// comparison keeps 12 from matching 123. Starting from the running processes means that a file
// left behind by a killed server yields nothing.
std::vector<int32_t> Bank::postmaster() const {
    const std::string record = environment_.read("db/data/postmaster.pid");
    std::vector<int32_t> ids = server_processes();
    std::erase_if(ids, [&](int32_t id) { return !record.starts_with(formatted("%d\n", id)); });
    return ids;
}

/// Without a last line that is cut short.
std::string Bank::notes_of(int teller) const {
    const std::string notes = environment_.read(notes_file(teller));
    // "7\n8\n9" becomes "7\n8\n". Without any line break rfind gives npos, and adding 1 wraps to
    // 0, so the result is empty.
    return notes.substr(0, notes.rfind('\n') + 1);
}

void Bank::fire(Teller& teller) {
    ++round_;
    // The id is what later lets judge_end() accept the SIGKILL. The runtime is not waited for
    // here; resume_business() collects it and hires the next.
    fired_.push_back(teller.runtime.id());
    ::kill(teller.runtime.id(), SIGKILL);
}

std::vector<int32_t> Bank::drivers_of(const Teller& teller) const {
    std::vector<int32_t> ids = drivers();
    std::erase_if(ids, [&](int32_t id) { return !descends_from(id, teller.runtime.id()); });
    return ids;
}

// Without a driver process nothing changes, neither the round nor the teller. A kill here leaves
// last_round_of_servers_ alone, so it excuses no other teller.
bool Bank::cut_off(Teller& teller) {
    const std::vector<int32_t> ids = drivers_of(teller);
    if (ids.empty()) return false;
    ++round_;
    teller.lost_driver = true;
    for (const int32_t id : ids) ::kill(id, SIGKILL);
    return true;
}

void Bank::kill_servers(const std::vector<int32_t>& ids) {
    // If round_ was 4, the kill is round 5: tellers hired in rounds 4 and 5 are excused, the
    // latter because they may still meet the dying server. One hired in round 6, after a further
    // kill, is not.
    last_round_of_servers_ = ++round_;
    for (const int32_t id : ids) ::kill(id, SIGKILL);
}

void Bank::judge_end(const Teller& teller, const platform::ExitStatus& status) {
    // Both the signal and the id must match: a fired runtime that had already ended in another way
    // is still judged.
    if (status.signal == SIGKILL && std::ranges::count(fired_, teller.runtime.id()) > 0) return;
    // One hired just after a kill of the server may still meet what is left of that server.
    const bool lost_database = last_round_of_servers_ >= teller.hired_in_round;
    // The strict rule holds only while the driver is the sole loss. When a server process was
    // killed as well, either loss may have come first, and the looser rule below applies.
    if (teller.lost_driver && !lost_database) {
        const bool reported =
            environment_.read(formatted("log/teller.%d", teller.number)).find(kLostDriverReport) != std::string::npos;
        if (status.signal == 0 && status.code == EXIT_FAILURE && reported) return;
        unexplained_ends_ +=
            status.signal != 0
                ? formatted("teller %d lost its driver and ended by signal %d\n", teller.number, status.signal)
                : formatted("teller %d lost its driver and ended with status %d%s\n", teller.number, status.code,
                            reported ? "" : ", without logging the loss");
        return;
    }
    // A lost server excuses status 0 or 1, but never an end by a signal.
    if (status.signal == 0 && std::ranges::count(kEndsOfALostDatabase, status.code) > 0 && lost_database) return;
    unexplained_ends_ += status.signal != 0
                             ? formatted("teller %d ended by signal %d\n", teller.number, status.signal)
                             : formatted("teller %d ended with status %d%s\n", teller.number, status.code,
                                         lost_database ? "" : " while its driver and database were left alone");
}

std::string Bank::faults() const {
    std::string found = unexplained_ends_;
    for (const std::string& name : platform::list_directory(environment_.path("tmp")).value_or({})) {
        if (name.starts_with(std::string(kSanitizerLog) + '.')) {
            found += "report of a sanitizer, " + name + ":\n" + environment_.read("tmp/" + name);
        } else if (name.ends_with(kCrashDump)) {
            found += "crash dump " + name + "\n";
        }
    }
    return found;
}

bool Bank::resume_business() {
    // The first new note may be of a commit that was made before the kill.
    constexpr ptrdiff_t kProof = 2;
    const auto commits = [&](const Teller& teller) { return std::ranges::count(notes_of(teller.number), '\n'); };
    std::vector<ptrdiff_t> goals;
    // A teller with 7 notes must reach 9.
    for (const Teller& teller : tellers_) goals.push_back(commits(teller) + kProof);

    const auto all_work = [&] {
        bool working = true;
        for (int desk = 0; desk < kDesks; ++desk) {
            // This wait also paces the polling: with four running tellers a pass takes about 20
            // ms.
            if (const auto ended = tellers_[desk].runtime.wait_for(5ms)) {
                judge_end(tellers_[desk], *ended);
                // True only stops the polling early; the check of faults() after it turns the
                // result into false.
                if (!unexplained_ends_.empty()) return true;
                tellers_[desk] = hire(desk);
                // The new teller starts with notes of its own, so its goal does not build on the
                // count of the one before.
                goals[desk] = kProof;
            }
            // A teller that lost its driver holds up the result, however many commits it has,
            // until it has ended and been replaced.
            working &= !tellers_[desk].lost_driver && commits(tellers_[desk]) >= goals[desk];
        }
        return working;
    };
    // faults() also finds crash dumps and sanitizer reports of processes whose end looked
    // explained.
    return eventually(all_work) && faults().empty();
}

void Bank::close() {
    // These ends are not judged, since they are the bank's own doing. With tellers_ empty a second
    // call does nothing, so the destructor may follow an explicit close().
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
        // Fills up with this teller's number to the length of serials: 3 notes of teller 1 and 2
        // of teller 2 give 1,1,1,2,2. A teller without notes adds nothing.
        tellers.resize(serials.size(), std::to_string(teller));
    }
    const postgres::Rows answer =
        DirectConnection().execute(formatted(kAuditQuery, join(tellers, ",").c_str(), join(serials, ",").c_str(),
                                             kAccounts * kOpeningBalance, kOpeningBalance));
    const auto field = [&](int column) { return parse_integer<int64_t>(answer.at(0, column).bytes.value()).value(); };
    return {field(0), field(1), field(2), field(3)};
}

std::string Bank::logs() const {
    return faults() + environment_.logs() + environment_.read("db/server.log");
}

}  // namespace tarv::test
