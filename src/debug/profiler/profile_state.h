#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "debug/profiler/profile_times.h"
#include "memory/allocator.h"
#include "vm/objects/instance.h"
#include "vm/process/extension.h"

// The records of a call-graph profile. Everything lives as long as the process does; nothing is freed one by one.

namespace tarv::profiler {

enum class RecordKind : int32_t { kFunction = 0, kBuiltin = 1, kSpecial = 2 };

/// The kinds of waiting, by the number that the reports show.
enum SpecialId : int32_t {
    kUiWait = 0,
    kDatabaseFlush = 1,
    kDllLoad = 2,
    kProcessSleep = 3,
    kProcessZoom = 4,
    kInterprocess = 5,
    kRunProgram = 6,
    kMessageQueues = 7,
    kJavaCalls = 8,
    kHttpCalls = 9,
    kUnnamedSpecial = 10,
};
inline constexpr int32_t kSpecialCount = 11;
const char* special_name(int32_t id);

inline constexpr int32_t kTimerSlots = 200;
inline constexpr size_t kLabelKey = 8;  // the first bytes of a label tell arcs of one site apart

/// One measured thing: a function, a depth of a recursive one, a built-in, a kind of waiting, a timer.
struct ProfRecord {
    uint32_t count = 0;
    uint32_t count_all = 0;
    int32_t alloc = 0, free = 0, alloc_all = 0, free_all = 0;
    ProfTimes tot_self, tot_self_b, cur_self, cur_desc, tot_desc;
    const oic_instance* owner = nullptr;
    std::vector<ProfRecord*> depth_table;  // by recursion depth; slot 0 is not used
    bool is_depth_record = false;
    int32_t max_depth = 0;
    int32_t depth = 0;
    ProfSample last;
    const FunctionEntry* function = nullptr;
    std::string name;
    std::string object_name;
    int32_t ticks = 0, ticks_all = 0;
    bool timer_running = false;
    bool timer_mark = false;
    RecordKind kind = RecordKind::kFunction;
    int32_t special_id = -1;
    bool special_open = false;

    // Filled for the report.
    uint32_t parent_arcs = 0, first_child_arc = 0, last_child_arc = 0;
    int32_t n_parent_arcs = 0, n_child_arcs = 0;
    std::vector<uint32_t> parent_list, child_list, merged_parents, merged_children;
    bool listed = false;
    int32_t rank = 0, rank_rtime = 0;
    int32_t query_kind = 0;
    std::vector<ProfRecord*> functions;  // of an object header
    std::string summary_name;            // of a process-wide special
};

/// One caller and callee at one call site.
struct ProfArc {
    int32_t count = 0;
    uint32_t next_at_site = 0;
    ProfRecord* callee = nullptr;
    ProfRecord* parent = nullptr;
    uint32_t next_child = 0, next_parent = 0;
    ProfTimes tot_self, tot_desc;
    std::string label;  // of a built-in or a wait: its key, then the text shown

    std::string_view key() const { return std::string_view(label).substr(0, kLabelKey); }
    std::string_view text() const { return label.size() > kLabelKey ? std::string_view(label).substr(kLabelKey) : ""; }
};

/// The records of one object of the process, made at the first event in it.
struct ObjectProfile {
    const oic_instance* instance = nullptr;
    ProfRecord header;
    std::vector<ProfRecord> functions;  // by function index
    std::vector<ProfRecord> builtins;   // by the object's built-in names
    std::vector<ProfRecord> specials;   // by SpecialId
};

struct QueryRow {
    std::array<uint32_t, 4> arcs{};  // parse, exec, fetch, skip
    std::array<uint32_t, 4> counts{};
    std::array<ProfTimes, 4> times{};
    ProfTimes total;
    bool has_parse = false;
};

/// The profile of one process.
struct ProfState {
    std::vector<ProfRecord*> stack;  // the open activations, innermost last
    const mal_pool* pool = nullptr;  // the process's, which outlives the profile; none for an unknown id
    std::array<std::unique_ptr<ProfRecord>, kTimerSlots> timers;
    ProfRecord* current = nullptr;
    ProfRecord* timers_used = nullptr;
    ProfRecord top_level;
    std::array<ProfRecord, kSpecialCount> specials;  // over all objects

    std::deque<ObjectProfile> objects_data;  // in the order of their first events
    std::unordered_map<const oic_instance*, ObjectProfile*> by_instance;
    ObjectProfile* last_object = nullptr;  // that of the last event, which the next is most likely in
    std::deque<ProfRecord> depth_records;

    std::vector<ProfArc> arcs = std::vector<ProfArc>(1);  // arc 0 is never one
    int32_t n_merged_arcs = 0;
    uint32_t prof_arc_free() const { return static_cast<uint32_t>(arcs.size() - 1 - n_merged_arcs); }

    std::unordered_map<std::string, int32_t> query_ids;       // by SQL text
    std::unordered_map<uint32_t, int32_t> statement_queries;  // by a statement's own id
    std::string table_label;                                  // of the row action in progress
    int32_t transaction_kind = 0;

    // Filled at the close and for the report.
    std::vector<ProfRecord*> items;
    std::vector<ProfRecord*> objects;
    std::vector<ProfRecord*> queries;
    std::vector<QueryRow> query_rows;
    std::vector<uint32_t> query_arcs;
    double total_utime = 0, total_stime = 0, total_rtime = 0;
    int32_t n_records = 1;
    bool closed = false;
    bool arcs_prepared = false;
    std::array<double, 5> query_rtime{};     // all, fetch, exec, parse, skip
    std::array<uint32_t, 4> query_counts{};  // fetch, exec, parse, skip
};

/// The profile settings of the runtime, or of one process.
struct ProfMode {
    std::string profile_all;
    std::string prof_client;
    std::string prof_dir;
    int32_t prof_rtime = 1;
    int32_t prof_non_merged = 0;
};

enum class EndReason : int32_t { kNone = 0, kKilled = 1, kError = 2 };

/// What the profiler keeps of a process, from its creation on.
struct ProcessProfile : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kLast;

    std::optional<ProfMode> mode;  // none: the runtime's apply
    EndReason end_reason = EndReason::kNone;
    bool is_printer = false;
    bool ended = false;                // its end has been handled
    std::unique_ptr<ProfState> state;  // from its first event

    ~ProcessProfile() override;
};

/// Null when the process has none.
ProcessProfile* find_profile(const mir_process& process);
ProcessProfile& profile_of(mir_process& process);
ProfState* state_of(const mir_process& process);

/// The name of a record, as the reports show it.
std::string prof_display_name(const ProfRecord& record, bool with_object, bool depth_one_mark);

}  // namespace tarv::profiler
