// Times the phases of queries or cursors, and writes the times to the binary trace's area "sql".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "env/time/clock.h"

namespace tarv {

/// A driver's first phase is the opening of a cursor. A retry counts as an execution.
enum class QueryPhase : uint16_t { kParse = 1, kExecute = 2, kFetch = 3, kBreak = 4, kClose = 5, kRetry = 9 };

/// What the monitors of the client and of the driver have in common: phase records, statistics and the
/// summary. Each writes its own text record.
class PhaseMonitor {
public:
    struct Profile {
        uint32_t statistics_bit;  // of the area's mask: a summary at the close
        uint32_t phases_bit;      // a record for each phase, or with a threshold for each slow one
        uint16_t kind_base;       // added to the kinds of the records
        bool text_at_slow_close;  // whether a slow close alone is reason for the text record
    };

    explicit PhaseMonitor(Profile profile) : profile_(profile) {}

    void phase_start(uint32_t id, QueryPhase phase);

    /// The end of kClose forgets the id.
    void phase_end(uint32_t id, QueryPhase phase);

    /// Counts a call that has no phases of its own, such as a driver's row action, as an execution of `id`.
    void count_execution(uint32_t id, int32_t time);

    /// Writes the summary of an id that is never closed, as its close would, and forgets it.
    void finish(uint32_t id);

    void forget(uint32_t id) { nodes_.erase(id); }

protected:
    ~PhaseMonitor() = default;

    /// Writes the text record of an id. It is asked again only as long as it answers false.
    virtual bool write_text_record(uint32_t id) = 0;

private:
    /// Chosen at the first phase, and kept.
    enum class Mode { kSilent, kEveryPhase, kSlowPhases };

    struct Tally {
        int32_t count = 0;
        uint32_t sum = 0;
        int32_t first = 0;
        int32_t longest = 0;

        void add(int32_t time);
    };

    struct Node {
        std::array<TimeStamp, static_cast<size_t>(QueryPhase::kRetry) + 1> starts{};
        bool text_written = false;
        int32_t parse_time = 0;
        Tally executions;
        Tally fetches;
        Tally breaks;
        int32_t close_time = 0;

        void count(QueryPhase phase, int32_t time);
    };

    Mode mode();
    void write_text_once(uint32_t id, Node& node);
    void write_phase(uint32_t id, QueryPhase phase, TimeStamp start, std::optional<int32_t> elapsed) const;
    void write_summary(uint32_t id, Node& node);

    Profile profile_;
    std::optional<Mode> mode_;
    std::unordered_map<uint32_t, Node> nodes_;
};

}  // namespace tarv
