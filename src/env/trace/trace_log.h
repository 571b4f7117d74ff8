#pragma once

// The binary log of database calls, which a client and its drivers append to together. The resource blat selects
// what is traced and blatlog names the file. A record is a host address (4 bytes), a process id (4), an area (2), a
// length (2) and the data, which begin with an event code (2). Writers build the data big-endian, with a ByteWriter.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "env/streams/stream.h"
#include "env/time/clock.h"
#include "env/trace/trace_selection.h"
#include "util/bytes.h"

namespace tarv {

/// Marks data that have an elapsed time (4 bytes, at offset 4) in front of the event proper (at offset 8).
constexpr uint16_t kTimedEvent = 0x7fff;

/// Applies the resources; only the first call acts.
void blat_open();
void blat_set_file_resource(std::string_view path);
const std::string& blat_file_name();
bool blat_html();

void blat_set_selection(std::string_view statements);
namespace detail {
/// The selection once the log exists; it stays where it is for the life of the process.
extern const TraceSelection* blat_made_selection;
const TraceSelection& blat_first_selection();
}  // namespace detail
/// Asked before many calls of a query's rows, so that the test of the selection costs no call once the log exists.
inline const TraceSelection& blat_selection() {
    const TraceSelection* const made = detail::blat_made_selection;
    return made ? *made : detail::blat_first_selection();
}
inline uint32_t blat_mask(TraceArea area) {
    return blat_selection().areas[area].mask;
}
/// In microseconds; negative when off.
inline int32_t blat_threshold(TraceArea area) {
    return blat_selection().areas[area].threshold;
}

/// How the database client passes the trace settings on to its drivers.
struct TraceHooks {
    std::function<void()> opening;
    std::function<void()> selection_changed;
    std::function<void(std::string_view)> text;
};
void blat_set_hooks(TraceHooks hooks);

/// False when the data are too long or the file cannot be written; that is never logged.
bool blat_write(TraceArea area, std::string_view data);
/// Keeps a process event until a record is written.
void blat_queue(std::string data);
void blat_log_text(std::string_view text);
/// Puts the address record of the other end at the head of the queue: the address of `host` (this host's when it is
/// empty) and `port`. Nothing is queued when the port is not positive and no host is named.
void blat_queue_peer(int32_t port, const std::string& host);
/// Appends seconds and nanoseconds.
void blat_put_time(ByteWriter& out, TimeStamp time);

/// Keeps a transaction event, which blat_oper_end writes if the time between the two reaches that area's threshold.
void blat_oper_start(int32_t slot, TimeStamp start, std::string data);
void blat_oper_end(int32_t slot);

void blat_reopen();
void blat_close();

struct TraceRecord {
    uint32_t host;
    int32_t process;
    TraceArea area;
    std::string data;
};
/// The next record of a selected area; nothing at the end of the file.
std::optional<TraceRecord> blat_read(al_stream& file);
/// The offset of the event's first data field, for the events that have one.
std::optional<size_t> blat_data_field(TraceArea area, std::string_view data);

/// A strftime format for local time, in which %s or %Ns stands for 3 or N digits of the second's fraction.
std::string al_format_timestamp(std::optional<TimeStamp> time = {}, std::string_view format = "%Y/%m/%d %T.%s");

}  // namespace tarv
