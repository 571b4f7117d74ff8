/*
 * Sets up a private CUPS scheduler in one folder and reads back what its queues received. The
 * constructor lays out directories, configuration, backend and PPD files, points this process at
 * the new socket, starts cupsd, waits for it to answer, and only then creates the queues, because
 * lpadmin needs a running scheduler. For a printed job the backend leaves files in the jobs
 * folder, which jobs() turns into RecordedJob values and the wait methods poll for. The destructor
 * stops the scheduler first and then restores the process's earlier CUPS server.
 */
#include "print/support/print_server.h"

#include <cups/cups.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/account.h"
#include "support/paths.h"
#include "support/programs.h"

namespace tarv::test {

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A file that cannot be opened gives an empty string, so the error messages below can quote the
// log even when there is none yet.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Splits on white space and then at the first '=', so "copies=2 collate" gives copies "2" and
// collate "true", and "a=b=c" gives a the value "b=c". A name that comes twice keeps its last
// value.
std::map<std::string, std::string> parse_options(std::string_view text) {
    std::map<std::string, std::string> options;
    std::istringstream words{std::string(text)};
    std::string word;
    while (words >> word) {
        const size_t equals = word.find('=');
        if (equals == std::string::npos)
            options[word] = "true";
        else
            options[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return options;
}

}  // namespace

// An absent option and one with an empty value both give an empty string; the options map itself
// tells them apart.
std::string RecordedJob::option(std::string_view name) const {
    const auto found = options.find(std::string(name));
    return found == options.end() ? std::string() : found->second;
}

PrintServer::PrintServer(const std::string& folder, std::string_view default_queue) : folder_(folder) {
    const fs::path root(folder);
    for (const char* sub : {"bin/backend", "bin/filter", "spool", "cache", "state", "log", "ppd", "jobs"})
        fs::create_directories(root / sub);
    // ServerBin is the folder's own bin, so that cupsd finds the record backend there. Its helper
    // programs are looked up below the same directory and are therefore linked in from the system.
    fs::create_directory_symlink("/usr/lib/cups/daemon", root / "bin/daemon");
    fs::create_directory_symlink("/usr/lib/cups/notifier", root / "bin/notifier");
    const fs::path backend = root / "bin/backend/record";
    fs::copy_file(source_path("tests/print/support/record_backend"), backend);
    // A superuser's scheduler runs its jobs as lp, but a backend that only its owner may run as the owner.
    const bool superuser = ::geteuid() == 0;
    fs::permissions(backend, superuser ? fs::perms::owner_all
                                       : fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
    // Only the owner may enter this folder, so the backend has to run as the owner to write here.
    // The permissions set just above see to that for a superuser; otherwise the whole scheduler
    // runs as this user.
    fs::permissions(root / "jobs", fs::perms::owner_all);
    // The system limits a Unix socket's path to roughly a hundred bytes, so the folder's own path
    // has to be short.
    socket_ = (root / "cups.sock").string();
    // Apart from DataDir, the paths lie in the test's folder, which keeps spool, logs, state and
    // printcap apart from those of a scheduler that the system may be running.
    std::string files = "ServerBin " + (root / "bin").string() + "\nServerRoot " + root.string() +
                        "\nDataDir /usr/share/cups\nCacheDir " + (root / "cache").string() + "\nStateDir " +
                        (root / "state").string() + "\nRequestRoot " + (root / "spool").string() + "\nTempDir " +
                        (root / "spool").string() + "\nAccessLog " + (root / "log/access_log").string() +
                        "\nErrorLog " + (root / "log/error_log").string() + "\nPageLog " +
                        (root / "log/page_log").string() + "\nPrintcap " + (root / "printcap").string() +
                        "\nFileDevice No\nSandboxing Relaxed\n";
    // Without superuser rights cupsd cannot switch to another account, so it is told to run jobs
    // as the current one. The system group is taken to have the same name as the user.
    if (!superuser) {
        const std::string user = platform::current_account().value().name;
        files += "User " + user + "\nSystemGroup " + user + "\n";
    } else {
        files += "SystemGroup root\n";
    }
    write_file(root / "cups-files.conf", files);
    // The socket is the only address listened on. No authentication is asked for and the default
    // policy limits no operation, so lpadmin works without a password. MaxJobs 0 lifts the limit
    // on the number of jobs kept.
    write_file(root / "cupsd.conf", "LogLevel warn\nListen " + socket_ +
                                        "\nBrowsing No\nDefaultAuthType None\nWebInterface No\nMaxJobs 0\n"
                                        "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                        "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                        "</Policy>\n");
    for (const char* ppd : {"pdf.ppd", "ps.ppd"})
        fs::copy_file(source_path(std::string("tests/print/support/") + ppd), root / "ppd" / ppd);

    // Remembers the earlier value before it is overwritten. The flag keeps a variable that was set
    // but empty apart from one that was not set, so that the destructor can restore either state.
    if (const char* server = platform::get_variable("CUPS_SERVER")) {
        had_server_ = true;
        previous_server_ = server;
    }
    (void)platform::set_variable("CUPS_SERVER", socket_);
    // CUPS keeps the server that it first found for the rest of the process: this one takes its place.
    cupsSetServer(socket_.c_str());
    // Its log is in the folder; it holds none of the test's streams, which a test's runner may wait on.
    platform::Command command{
        .program = "/usr/sbin/cupsd",
        .arguments = {"-f", "-c", (root / "cupsd.conf").string(), "-s", (root / "cups-files.conf").string()},
        .input = platform::Command::kNowhere,
        .output = platform::Command::kNowhere,
        .errors = platform::Command::kNowhere};
    // The option -f keeps cupsd in the foreground, so the child held here is the scheduler itself
    // and the destructor's terminate reaches it.
    auto started = platform::ChildProcess::start(command);
    if (!started) throw std::runtime_error("cupsd did not start");
    cupsd_.emplace(std::move(*started));
    bool ready = false;
    // Up to 200 rounds with pauses of 50 ms, about ten seconds besides the time lpstat takes. The
    // socket's file can exist before the scheduler answers, so lpstat must also report that it is
    // running.
    for (int attempt = 0; attempt < 200 && !ready; ++attempt) {
        if (fs::exists(socket_)) {
            const ProgramResult status = run_program({.program = "/usr/bin/lpstat", .arguments = {"-r"}});
            ready = status.status == 0 && status.output.find("is running") != std::string::npos;
        }
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ready) throw std::runtime_error("cupsd is not ready: " + read_file(root / "log/error_log"));
    // The part before the colon names the backend program that CUPS runs, here bin/backend/record;
    // the rest tells it where to leave its records.
    const std::string uri = "record:" + (root / "jobs").string();
    const std::string pdf = (root / "ppd/pdf.ppd").string();
    const std::string ps = (root / "ppd/ps.ppd").string();
    const std::string user = platform::current_account().value().name;
    // The place of -E matters: after -p it enables the queue and lets it accept jobs, whereas
    // before it lpadmin would take it as a request for encryption.
    if (!lpadmin({"-p", "pdf", "-E", "-v", uri, "-P", pdf, "-D", "Recording PDF printer"}) ||
        !lpadmin({"-p", "ps", "-E", "-v", uri, "-P", ps, "-D", "Recording PostScript printer"}) ||
        !lpadmin({"-p", "denied", "-E", "-v", uri, "-P", pdf, "-u", "deny:" + user}))
        throw std::runtime_error("lpadmin failed: " + read_file(root / "log/error_log"));
    // Comes last because a queue must exist before it can become the default.
    set_default(default_queue);
}

PrintServer::~PrintServer() {
    if (cupsd_) {
        // Waiting after the signal makes sure that the scheduler has gone and leaves no zombie
        // process.
        cupsd_->terminate();
        cupsd_->wait();
    }
    if (had_server_)
        (void)platform::set_variable("CUPS_SERVER", previous_server_);
    else
        platform::unset_variable("CUPS_SERVER");
    // A null name makes CUPS look for its default server again, which includes the environment;
    // that is why the variable is put back first.
    cupsSetServer(nullptr);
}

bool PrintServer::lpadmin(std::vector<std::string> arguments) const {
    return run_program({.program = "/usr/sbin/lpadmin", .arguments = std::move(arguments)}).status == 0;
}

void PrintServer::set_default(std::string_view queue) const {
    lpadmin({"-d", std::string(queue)});
}

// A job counts as recorded once its .options file is there; the bytes come from the .data file of
// the same stem. Fields whose line is missing keep the defaults of RecordedJob.
std::vector<RecordedJob> PrintServer::jobs() const {
    std::vector<RecordedJob> jobs;
    for (const auto& entry : fs::directory_iterator(fs::path(folder_) / "jobs")) {
        const fs::path path = entry.path();
        if (path.extension() != ".options") continue;
        RecordedJob job;
        std::istringstream lines(read_file(path));
        std::string line;
        while (std::getline(lines, line)) {
            const size_t equals = line.find('=');
            // Only the first '=' divides the line, so "options=copies=2 collate" passes "copies=2
            // collate" on to parse_options. Without any '=', npos + 1 wraps to 0 and both parts
            // are the whole line, so substr does not throw.
            const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
            if (key == "printer")
                job.printer = value;
            else if (key == "job")
                job.id = std::stoi(value);
            else if (key == "user")
                job.user = value;
            else if (key == "title")
                job.title = value;
            else if (key == "copies")
                job.copies = std::stoi(value);
            else if (key == "options")
                job.options = parse_options(value);
        }
        job.bytes = read_file(fs::path(path).replace_extension(".data"));
        jobs.push_back(std::move(job));
    }
    // A directory is listed in no particular order; sorting by id lets tests index the jobs in the
    // order they were submitted.
    std::sort(jobs.begin(), jobs.end(), [](const RecordedJob& a, const RecordedJob& b) { return a.id < b.id; });
    return jobs;
}

// Looks once before the first pause, so a limit of zero still returns what is there. The result
// may hold fewer jobs than asked for after a timeout, or more if others arrived, so its size needs
// checking.
std::vector<RecordedJob> PrintServer::wait_for_jobs(size_t count, std::chrono::seconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::vector<RecordedJob> recorded = jobs();
    while (recorded.size() < count && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        recorded = jobs();
    }
    return recorded;
}

void PrintServer::wait_until_idle() const {
    // An empty list from a successful lpstat means idle; a failed call also prints nothing useful
    // and so does not count. After 600 pauses of 50 ms, about 30 seconds, the method returns even
    // if jobs remain.
    for (int attempt = 0; attempt < 600; ++attempt) {
        const ProgramResult pending = run_program({.program = "/usr/bin/lpstat", .arguments = {"-o"}});
        if (pending.status == 0 && pending.output.empty()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace tarv::test
