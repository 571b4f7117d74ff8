#include "env/trace/trace_log.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "env/files/directories.h"
#include "env/settings/resources.h"
#include "env/settings/variables.h"
#include "env/system/host_addresses.h"
#include "env/system/startup.h"
#include "env/time/time_zone.h"
#include "env/trace/trace_reader.h"
#include "env/users/user_record.h"
#include "platform/file.h"
#include "platform/process.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kMaxData = kTraceMaxData;

enum ProcessEvent : uint16_t { kStarted, kEnded, kSelectionChanged = 3, kText };

struct TimedOperation {
    TimeStamp start;
    std::string data;
};

struct TraceLog {
    std::string selection_text, path;
    int32_t html = 1;
    TraceSelection selection;
    TraceHooks hooks;
    bool opened = false, enabled = false, file_tried = false;
    platform::Descriptor file;
    std::vector<std::string> queue;
    std::map<int32_t, TimedOperation> operations;
};

TraceLog& trace_log() {
    // Never destroyed: an exit handler writes the last record. Another environment opens a file of its own, from its
    // own settings, and keeps the program's hooks.
    static TraceLog& log = forgettable(*new TraceLog, [](TraceLog& made) {
        TraceHooks hooks = std::move(made.hooks);
        made = TraceLog();
        made.hooks = std::move(hooks);
    });
    return log;
}

/// The head of an event's data, and whatever `fill` adds.
template <class Fill>
std::string event(uint16_t code, Fill fill) {
    std::string data;
    ByteWriter out(data);
    out.write<uint16_t>(code);
    out.zeros(2);
    fill(out);
    return data;
}

void blat_process_start() {
    blat_queue(event(kStarted, [](ByteWriter& out) {
        out.write<uint16_t>(user_record().name.size() + 1);
        out.zeros(2);
        blat_put_time(out, al_stamp());
        out.c_string(user_record().name);
        out.c_string(al_get_program_name());
    }));
}

void blat_process_end() {
    if (!trace_log().enabled) return;
    blat_write(kTraceProcess, event(kEnded, [](ByteWriter& out) { blat_put_time(out, al_stamp()); }));
    blat_close();
}

void blat_selection_changed() {
    blat_write(kTraceProcess,
               event(kSelectionChanged, [](ByteWriter& out) { out.c_string(trace_log().selection_text); }));
    if (trace_log().hooks.selection_changed) trace_log().hooks.selection_changed();
}

void open_file(TraceLog& log) {
    log.file_tried = true;
    if (log.hooks.opening) log.hooks.opening();
    auto file = log.path.empty() ? platform::duplicate(platform::kStandardOutput)
                                 : platform::open_file(
                                       log.path, {.access = platform::Access::kWrite, .create = true, .append = true});
    if (file) log.file = std::move(*file);
}

/// One write for the whole record, so that those of several processes do not mix.
bool append_record(TraceArea area, std::string_view data) {
    std::string record;
    ByteWriter out(record);
    out.write<uint32_t>(ipc_host_addr());
    out.write<int32_t>(platform::process_id());
    out.write<uint16_t>(area);
    out.write<uint16_t>(data.size());
    out.bytes(data);
    return static_cast<bool>(platform::write_all(trace_log().file.number(), record));
}

}  // namespace

void blat_open() {
    TraceLog& log = trace_log();
    if (std::exchange(log.opened, true)) return;
    constexpr uint32_t kFlags = kResourceFromEnv | kResourceChangeable | kResourceNoUnescape;
    // Never destroyed, as a registered table must be: exit handlers still read it.
    static std::vector<al_resource>& resources = *new std::vector<al_resource>{
        {.name = "blat",
         .value = &log.selection_text,
         .default_text = "",
         .flags = kFlags,
         .on_change =
             [] {
                 blat_set_selection(std::string(trace_log().selection_text));
                 return 0;
             }},
        {.name = "blatlog",
         .value = &log.path,
         .default_text = "",
         .flags = kFlags,
         .on_change =
             [] {
                 blat_reopen();
                 return 0;
             }},
        {"blat_html", &log.html, "1", kResourceFromEnv},
    };
    // Resource files that were read before the table was known left their values as undefined resources.
    std::map<al_resource*, std::string> earlier;
    for (al_resource& resource : resources) {
        if (const auto text = ldres_get_value_by_name(resource.name)) earlier[&resource] = *text;
    }
    ldres_register_table(resources);
    for (const auto& [resource, text] : earlier) ldres_set_resource(*resource, text);

    if (log.path.empty())
        log.path = formatted("%s/blat.%d", al_get_qrv_tmp().value_or(".").c_str(), platform::process_id());
    blat_process_start();
    blat_set_selection(std::string(log.selection_text));
    if (log.hooks.opening) log.hooks.opening();
}

void blat_set_file_resource(std::string_view path) {
    trace_log().path = path;
    blat_reopen();
}

const std::string& blat_file_name() {
    return trace_log().path;
}

bool blat_html() {
    return trace_log().html != 0;
}

void blat_set_selection(std::string_view statements) {
    TraceLog& log = trace_log();
    const TraceSelection before = log.selection;
    log.selection.apply(statements, al_getenv_nonempty("BLATSEP").value_or(" ").front(),
                        {blat_set_file_resource, blat_log_text});
    log.selection_text = log.selection.text();

    if (std::ranges::any_of(log.selection.areas, [](const auto& area) { return area.mask != 0; })) {
        log.selection.areas[kTraceProcess].mask |= 1;
        if (!std::exchange(log.enabled, true)) {
            // Once for the process, whichever environment it is in when it ends.
            [[maybe_unused]] static const bool registered = std::atexit(blat_process_end) == 0;
        }
    }
    if (log.selection == before) return;
    blat_selection_changed();
    blat_reopen();
}

const TraceSelection* detail::blat_made_selection = nullptr;

const TraceSelection& detail::blat_first_selection() {
    // Forgetting the process state assigns the log anew, in the same place.
    blat_made_selection = &trace_log().selection;
    return *blat_made_selection;
}

void blat_set_hooks(TraceHooks hooks) {
    trace_log().hooks = std::move(hooks);
}

bool blat_write(TraceArea area, std::string_view data) {
    TraceLog& log = trace_log();
    if (!log.file_tried) open_file(log);
    if (data.size() > kMaxData || !log.file) return false;
    for (const std::string& queued : std::exchange(log.queue, {})) blat_write(kTraceProcess, queued);
    return data.empty() || append_record(area, data);
}

void blat_queue(std::string data) {
    trace_log().queue.push_back(std::move(data));
}

void blat_log_text(std::string_view text) {
    blat_write(kTraceProcess, event(kText, [&](ByteWriter& out) {
                   // The one event whose time is in the writer's own byte order.
                   const TimeStamp now = al_stamp();
                   for (const int32_t part : {static_cast<int32_t>(now.seconds), now.nanoseconds}) {
                       out.write<int32_t>(load_big_endian<int32_t>(&part));
                   }
                   out.zeros(2);
                   out.c_string(text);
                   out.zeros(2);
               }));
    if (trace_log().hooks.text) trace_log().hooks.text(text);
}

void blat_queue_peer(int32_t port, const std::string& host) {
    if (port <= 0 && host.empty()) return;
    // An address record: its family, two reserved bytes, the address and the port. It goes before everything queued,
    // the process start too.
    constexpr int16_t kFamilyIpv4 = 2;
    std::string record;
    ByteWriter out(record);
    out.write<int16_t>(kFamilyIpv4);
    out.zeros(2);
    out.write<uint32_t>(blat_host_addr(host));
    out.write<int32_t>(port);
    std::vector<std::string>& queue = trace_log().queue;
    queue.insert(queue.begin(), std::move(record));
}

void blat_put_time(ByteWriter& out, TimeStamp time) {
    out.write<uint32_t>(time.seconds);
    out.write<uint32_t>(time.nanoseconds);
}

void blat_oper_start(int32_t slot, TimeStamp start, std::string data) {
    trace_log().operations[slot] = {start, std::move(data)};
}

void blat_oper_end(int32_t slot) {
    const int32_t threshold = blat_threshold(kTraceTransaction);
    if (threshold < 0) return;
    const auto operation = trace_log().operations.extract(slot);
    if (!operation) return;
    const int32_t elapsed = al_elapsed_us(operation.mapped().start, al_stamp());
    if (elapsed < threshold) return;
    blat_write(kTraceTransaction, event(kTimedEvent, [&](ByteWriter& out) {
                   out.write<int32_t>(elapsed);
                   out.bytes(operation.mapped().data);
               }));
}

void blat_reopen() {
    if (!trace_log().file) return;
    blat_close();
    open_file(trace_log());
}

void blat_close() {
    trace_log().file = {};
    trace_log().file_tried = false;
}

std::optional<TraceRecord> blat_read(al_stream& file) {
    TraceLogReader reader(file);
    for (size_t type = 0; type < kTraceAreaCount; ++type) {
        reader.blat_type_enable[type] = blat_mask(static_cast<TraceArea>(type));
    }
    for (BlatRecord record; reader.blat_read(record) > 0;) {
        if (record.type >= kTraceAreaCount) continue;
        return TraceRecord{record.host.address(), static_cast<int32_t>(record.process),
                           static_cast<TraceArea>(record.type), std::move(record.data)};
    }
    return std::nullopt;
}

std::optional<size_t> blat_data_field(TraceArea area, std::string_view data) {
    ByteReader in(data);
    const size_t base = in.read<uint16_t>() == kTimedEvent ? 8 : 0;
    in.seek(base);
    const auto code = in.read<uint16_t>();
    if (!in.ok()) return std::nullopt;
    if (area == kTraceProcess && code == kStarted) return base + 8;

    const std::array<bool, kTraceAreaCount> has_field{
        code == kEnded || code == kText, code <= 7, code <= 1, code <= 6 && code != 2,
        (code >= 1 && code <= 5) || code == 9 || (code >= 101 && code <= 105)};
    return has_field[area] ? std::optional(base + 4) : std::nullopt;
}

std::string al_format_timestamp(std::optional<TimeStamp> time, std::string_view format) {
    const TimeStamp stamp = time.value_or(TimeStamp{al_time()});
    std::string expanded;
    for (size_t percent; (percent = format.find('%')) != format.npos;) {
        const size_t letter = std::min(format.find_first_not_of("0123456789", percent + 1), format.size() - 1);
        if (format[letter] == 's') {
            const size_t digits = parse_integer<uint8_t>(format.substr(percent + 1, letter - percent - 1)).value_or(3);
            expanded.append(format.substr(0, percent))
                .append(padded(formatted("%6.6d", stamp.nanoseconds / 1000), digits));
        } else {
            expanded.append(format.substr(0, letter + 1));
        }
        format.remove_prefix(letter + 1);
    }
    return format_time(expanded.append(format), tz_localtime(stamp.seconds));
}

}  // namespace tarv
