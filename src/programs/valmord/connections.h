// The connections that the login daemon serves at once, each on a thread of its own, and the bounds that keep clients
// who connect and say nothing from holding the daemon: a table of so many connections, from which the oldest one that
// still waits for its client's request gives way to a new one, a log whose records of refused connections come at a
// bounded rate, and the pace of the password guesses of each peer address.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "env/log/log_rate.h"

namespace tarv {

/// One connection of the table, from its accept to the end of its thread.
struct ConnectionSlot {
    int socket = -1;
    std::chrono::nanoseconds since{};  // monotonic
    bool reading = true;               // its request is not yet read: the client is the one who is slow
    bool evicted = false;              // shut down to make room; its thread is ending
};

class ConnectionTable {
public:
    explicit ConnectionTable(size_t limit) : limit_(limit) {}

    /// The slot of a connection just accepted. When the table is full, the oldest connection that still reads its
    /// request is shut down, so that its thread ends and gives its slot back; null when every connection is past its
    /// request. The slot lives until release().
    ConnectionSlot* admit(int socket);
    /// The request is read: the connection no longer gives way.
    void request_read(ConnectionSlot& slot);
    /// Before its socket is closed.
    void release(ConnectionSlot& slot);

    /// After the descriptors ran out: `fewer` connections less than now are served from then on, and the oldest that
    /// still read their requests are shut down down to that. The new limit, which is never below kMinimum.
    size_t shrink(size_t fewer);

    static constexpr size_t kMinimum = 4;

    size_t limit() const;
    size_t size() const;

private:
    /// With the mutex held.
    bool evict_oldest_reading();

    mutable std::mutex mutex_;
    std::list<ConnectionSlot> slots_;
    size_t limit_;
    size_t evicted_ = 0;  // of the slots, those whose threads are ending
};

/// How many connections a daemon with `descriptors` of them serves at once: each takes one, a start takes a few more
/// for a moment, and the daemon keeps some for itself.
size_t connection_limit(uint64_t descriptors);

/// Records of refused connections: at most so many in each period; the number of those left out is logged with the
/// first record of a later period.
class RefusalLog : public LogRate {
public:
    static constexpr size_t kRecordsPerPeriod = 20;
    static constexpr std::chrono::seconds kPeriod{60};

    RefusalLog() : LogRate(kRecordsPerPeriod, kPeriod) {}
};

/// Logons by password from one peer address, however many connections it opens at once. The answer to a failed
/// logon is held back for `delay`. For kPenalty after a failure, at most kMostAtOnce logons of the address are checked
/// or held at once, and a further one is refused without a check; an address without a recent failure is not held
/// back, and a right password is let in at once. Addresses are kept while they have a logon under way or a recent
/// failure, and never more than kMostAddresses of them: the one whose failure is oldest gives way.
class GuessThrottle {
public:
    static constexpr size_t kMostAtOnce = 2;
    static constexpr size_t kMostAddresses = 4096;
    static constexpr std::chrono::seconds kPenalty{60};

    explicit GuessThrottle(std::chrono::nanoseconds delay) : delay_(delay) {}

    /// Whether a logon from `address` may be checked now; if so, end() must follow.
    bool begin(uint32_t address);
    /// After a failed check: how long its answer waits. end() follows once it has waited.
    std::chrono::nanoseconds hold(uint32_t address);
    /// After a check that succeeded, or an answer that was held.
    void end(uint32_t address);

    size_t addresses() const;

private:
    struct Peer {
        std::chrono::nanoseconds last_failure{};  // monotonic
        bool failed = false;
        size_t under_way = 0;  // checked, or waiting for their answers
    };
    bool penalised(const Peer& peer, std::chrono::nanoseconds now) const {
        return peer.failed && now - peer.last_failure < kPenalty;
    }
    /// With the mutex held: room for one more address.
    bool make_room(std::chrono::nanoseconds now);

    mutable std::mutex mutex_;
    std::chrono::nanoseconds delay_;
    std::unordered_map<uint32_t, Peer> peers_;
};

/// What identifies a first string that names no protocol, without its bytes, which may be a password: its length and
/// a fingerprint of it, keyed anew at each start of the daemon, so that the same string shows the same while it runs.
std::string described_client_bytes(std::string_view bytes);

}  // namespace tarv
