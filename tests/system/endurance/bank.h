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
    Bank();
    ~Bank();

    std::vector<Teller>& tellers() { return tellers_; }
    /// The ids of the processes of this environment, and of no other.
    std::vector<int32_t> drivers() const;
    std::vector<int32_t> server_processes() const;
    /// The one of those that has started the others, if it runs.
    std::vector<int32_t> postmaster() const;

    /// Replaces the tellers that end, until each desk has committed once more. False if one never does.
    bool resume_business();
    /// Kills the runtimes.
    void close();

    /// Asks the database server itself.
    Audit audit() const;
    std::string logs() const;

private:
    Teller hire(int desk);
    std::string notes_of(int teller) const;

    Environment environment_;
    int hired_ = 0;
    std::vector<Teller> tellers_;
};

}  // namespace tarv::test
