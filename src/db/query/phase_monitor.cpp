/*
 * Measures the phases of each id between phase_start and phase_end and writes phase records, a
 * text record and a closing summary to kTraceSql. A node for each id holds the start times and
 * tallies until its close, finish or forget. The mode is fixed at the first phase, whereas the
 * statistics bit and the threshold are read anew when they are needed.
 */
#include "db/query/phase_monitor.h"

#include <algorithm>
#include <string>

#include "env/trace/trace_log.h"

namespace tarv {
namespace {

// The phases take 1 to 5 and 9, which leaves 8 free; a new phase must not use it.
constexpr uint16_t kSummaryKind = 8;

void write_kind(ByteWriter& out, int kind) {
    out.write<uint16_t>(static_cast<uint16_t>(kind));
    out.zeros(2);
}

// Goes in front of the actual record, as a small header of its own kind that carries the time.
void write_elapsed(ByteWriter& out, int32_t time) {
    write_kind(out, kTimedEvent);
    out.write<int32_t>(time);
}

}  // namespace

void PhaseMonitor::Tally::add(int32_t time) {
    if (count++ == 0) first = time;
    // The sum is unsigned so that a long total wraps round instead of overflowing a signed number.
    // Times of 40, 10 and 70 give count 3, sum 120, first 40 and longest 70.
    sum += static_cast<uint32_t>(time);
    longest = std::max(longest, time);
}

void PhaseMonitor::Node::count(QueryPhase phase, int32_t time) {
    switch (phase) {
        case QueryPhase::kParse: parse_time = time; break;
        case QueryPhase::kExecute:
        case QueryPhase::kRetry: executions.add(time); break;
        case QueryPhase::kFetch: fetches.add(time); break;
        case QueryPhase::kBreak: breaks.add(time); break;
        case QueryPhase::kClose: close_time = time; break;
    }
}

PhaseMonitor::Mode PhaseMonitor::mode() {
    if (!mode_) {
        // A negative threshold means no threshold. With 0 the mode is kSlowPhases, and a phase of
        // 0 microseconds already counts as slow.
        const Mode with_phases = blat_threshold(kTraceSql) < 0 ? Mode::kEveryPhase : Mode::kSlowPhases;
        mode_ = blat_mask(kTraceSql) & profile_.phases_bit ? with_phases : Mode::kSilent;
    }
    return *mode_;
}

void PhaseMonitor::phase_start(uint32_t id, QueryPhase phase) {
    const TimeStamp now = al_stamp();
    nodes_[id].starts[static_cast<size_t>(phase)] = now;
    // In this mode the record is written at the start and carries no elapsed time.
    if (mode() == Mode::kEveryPhase) write_phase(id, phase, now, std::nullopt);
}

void PhaseMonitor::phase_end(uint32_t id, QueryPhase phase) {
    Node& node = nodes_[id];
    const TimeStamp start = node.starts[static_cast<size_t>(phase)];
    // The trace may have been switched on in the middle of the phase.
    const int32_t elapsed = start.seconds == 0 ? 0 : al_elapsed_us(start, al_stamp());
    const bool keeps_statistics = (blat_mask(kTraceSql) & profile_.statistics_bit) != 0;
    if (keeps_statistics) node.count(phase, elapsed);

    if (mode() == Mode::kEveryPhase && phase == QueryPhase::kParse) write_text_once(id, node);
    if (mode() == Mode::kSlowPhases && elapsed >= blat_threshold(kTraceSql)) {
        // The text goes before the phase record, so that a reader knows the query first.
        if (phase != QueryPhase::kClose || profile_.text_at_slow_close) write_text_once(id, node);
        write_phase(id, phase, start, elapsed);
    }
    if (phase != QueryPhase::kClose) return;
    if (keeps_statistics) write_summary(id, node);
    // This must come last, because it destroys the node that the reference above points to.
    forget(id);
}

void PhaseMonitor::count_execution(uint32_t id, int32_t time) {
    if (blat_mask(kTraceSql) & profile_.statistics_bit) nodes_[id].executions.add(time);
}

void PhaseMonitor::finish(uint32_t id) {
    // Uses find, as the index operator would create a node for an unknown id.
    const auto found = nodes_.find(id);
    if (found == nodes_.end()) return;
    if (blat_mask(kTraceSql) & profile_.statistics_bit) write_summary(id, found->second);
    forget(id);
}

void PhaseMonitor::write_text_once(uint32_t id, Node& node) {
    if (!node.text_written) node.text_written = write_text_record(id);
}

void PhaseMonitor::write_phase(uint32_t id, QueryPhase phase, TimeStamp start, std::optional<int32_t> elapsed) const {
    std::string record;
    ByteWriter out(record);
    if (elapsed) write_elapsed(out, *elapsed);
    write_kind(out, profile_.kind_base + static_cast<int>(phase));
    blat_put_time(out, start);
    out.write<uint32_t>(id);
    blat_write(kTraceSql, record);
}

void PhaseMonitor::write_summary(uint32_t id, Node& node) {
    const int32_t threshold = blat_threshold(kTraceSql);
    const int32_t slowest = std::max(
        {node.parse_time, node.executions.longest, node.fetches.longest, node.breaks.longest, node.close_time});
    // Compares the longest single call, not the sums: with a threshold of 500, a hundred fetches
    // of 300 each bring no summary, nor the text record.
    if (slowest == 0 || slowest < threshold) return;
    write_text_once(id, node);

    std::string record;
    ByteWriter out(record);
    if (threshold > 0) write_elapsed(out, slowest);
    write_kind(out, profile_.kind_base + kSummaryKind);
    out.write<uint32_t>(id);
    out.write<int32_t>(node.parse_time);
    // The fields carry no names, so this order is the format: executions, fetches, breaks, each as
    // four numbers.
    for (const Tally& tally : {node.executions, node.fetches, node.breaks}) {
        out.write<int32_t>(tally.count);
        out.write<uint32_t>(tally.sum);
        out.write<int32_t>(tally.first);
        out.write<int32_t>(tally.longest);
    }
    out.write<int32_t>(node.close_time);
    blat_write(kTraceSql, record);
}

}  // namespace tarv
