#pragma once

#include <string>
#include <vector>

#include "platform/process.h"
#include "support/environment.h"

namespace tarv::test {

/// A runtime that runs programs/teller.src.
struct Teller {
    int number;
    platform::ChildProcess runtime;
    int hired_in_round;        // the number of kills before it was hired
    bool lost_driver = false;  // its driver was killed, so it must end as the runtime does on losing its driver
};

/// What the database holds, at one moment, against what it must.
struct Audit {
    int64_t missing_money;
    int64_t wrong_balances;  // that do not follow from the recorded transfers
    int64_t lost_transfers;  // that a teller was told were committed
    int64_t acknowledged_transfers;
};

/// An environment with accounts, and four desks at which tellers move money between them. The tellers take turns in
/// their ways of working. Those at the first desk have the driver inside the runtime, the others on a pipe.
class Bank {
public:
    /// A faulty first teller raises a crash after its first commit, as a runtime with a bug would.
    explicit Bank(bool with_faulty_teller = false);
    ~Bank();

    std::vector<Teller>& tellers() { return tellers_; }
    /// The ids of the processes of this environment, and of no other.
    std::vector<int32_t> drivers() const;
    std::vector<int32_t> server_processes() const;
    /// The one of those that has started the others, if it runs.
    std::vector<int32_t> postmaster() const;

    /// Kills the runtime of a teller.
    void fire(Teller& teller);
    /// The driver processes that a teller's runtime has started: none for the desk whose driver is in the runtime.
    std::vector<int32_t> drivers_of(const Teller& teller) const;
    /// Kills the driver of a teller's runtime, which must then report the lost driver and end. False if it has none.
    bool cut_off(Teller& teller);
    /// Kills drivers or processes of the database server, which may end the runtimes that they serve.
    void kill_servers(const std::vector<int32_t>& ids);

    /// Replaces the tellers that end, until each desk has committed once more and every teller that lost its driver
    /// has ended. False if one never does, or when faults() finds one.
    bool resume_business();
    /// What no kill explains: a runtime that ended by a signal that it was not sent, or in any other way than losing
    /// its driver or database; one whose driver was killed and that ended otherwise than with status 1 after logging
    /// the loss; a crash dump; a sanitizer's report. Empty when there is none.
    std::string faults() const;
    /// Kills the runtimes.
    void close();

    /// Asks the database server itself.
    Audit audit() const;
    std::string logs() const;

private:
    Teller hire(int desk);
    std::string notes_of(int teller) const;
    /// Notes a fault when nothing that was killed explains the end.
    void judge_end(const Teller& teller, const platform::ExitStatus& status);

    Environment environment_;
    bool with_faulty_teller_;
    int hired_ = 0;
    std::vector<Teller> tellers_;
    std::vector<int32_t> fired_;
    int round_ = 0;                   // kills so far
    int last_round_of_servers_ = -1;  // when the last driver or server process was killed
    std::string unexplained_ends_;
};

}  // namespace tarv::test
