#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <optional>

#include "platform/process.h"

// A CUPS scheduler of a test's own: cupsd in the foreground from a folder of the test, on a Unix socket that
// CUPS_SERVER names for this process and what it starts. Its queues record each job's bytes and options through a
// backend of ours: `pdf` (A4 and Letter, trays top, bottom, manual and auto, collation; PDF as it is), `ps`
// (PostScript as it is) and `denied`, which this user may not use.

namespace tarv::test {

struct RecordedJob {
    int id = 0;
    std::string printer;
    std::string user;
    std::string title;
    int copies = 0;
    std::map<std::string, std::string> options;  // the job's options as the backend gets them
    std::string bytes;

    /// The value of an option; a boolean one that is given alone is "true".
    std::string option(std::string_view name) const;
};

class PrintServer {
public:
    /// Starts the scheduler in `folder`, which it fills, with `default_queue` as the default destination.
    explicit PrintServer(const std::string& folder, std::string_view default_queue = "pdf");
    ~PrintServer();
    PrintServer(const PrintServer&) = delete;
    PrintServer& operator=(const PrintServer&) = delete;

    const std::string& socket() const { return socket_; }
    /// Runs lpadmin with these arguments; true when it succeeded.
    bool lpadmin(std::vector<std::string> arguments) const;
    void set_default(std::string_view queue) const;

    /// The jobs recorded so far, by id.
    std::vector<RecordedJob> jobs() const;
    /// Waits until `count` jobs are recorded, or gives up after `limit`.
    std::vector<RecordedJob> wait_for_jobs(size_t count, std::chrono::seconds limit = std::chrono::seconds(30)) const;
    /// Waits until the scheduler has no job left to do, so that no more are coming.
    void wait_until_idle() const;

private:
    std::string folder_;
    std::string socket_;
    std::string previous_server_;
    bool had_server_ = false;
    std::optional<platform::ChildProcess> cupsd_;
};

}  // namespace tarv::test
