// What the analyser learns from a trace log: processes, their sessions, queries and query groups, and the query texts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "env/trace/trace_reader.h"
#include "table_tools/trace_report.h"

namespace tarv::pirok {

struct Process;
struct Session;
struct Query;
struct QueryGroup;

struct TextEntry {
    int32_t number = 0;
    uint32_t hash = 0;
    std::string text, normalised;
    std::vector<Query*> queries;
    bool printed = false;
};

struct Session {
    Process* process = nullptr;
    int32_t id = 0;
    int32_t generation = 0;
    std::optional<TimeStamp> start, stop, last_commit;
    std::string name, location;
    Session* parent = nullptr;
    std::vector<Session*> children;
    std::vector<Query*> queries;
};

struct Operation {
    uint16_t subtype = 0;
    TimeStamp time;
    uint32_t duration = 0;
};

enum class QueryKind { kUnknown, kTarvSql, kNative };

struct Query {
    Process* process = nullptr;
    int32_t id = 0;
    QueryKind kind = QueryKind::kUnknown;
    TextEntry* text = nullptr;
    QueryGroup* group = nullptr;
    Session* session = nullptr;
    std::string location;
    std::optional<Operation> last, longest;
    std::optional<OperationFigures> figures;  // from an aggregate record
    std::optional<OperationFigures::Tally> db_calls;
    int64_t total = 0, maximum = 0;
};

struct QueryGroup {
    Process* process = nullptr;
    int32_t key = 0;
    std::vector<Query*> tarv_queries, driver_queries;
    bool printed = false;
};

struct Process {
    TraceHost host;
    int32_t id = 0;
    std::optional<TimeStamp> start, exit;
    std::string user = "--", program = "--";
    Process* parent = nullptr;
    std::vector<Process*> children;
    std::vector<std::unique_ptr<Session>> sessions;          // oldest first
    std::unordered_map<int32_t, Session*> current_sessions;  // the newest entry of each id
    std::unordered_map<int32_t, std::unique_ptr<Query>> queries;
    std::vector<Query*> query_order;                  // as they were first seen
    std::vector<std::unique_ptr<QueryGroup>> groups;  // oldest first
    std::unordered_map<int32_t, QueryGroup*> group_index;
};

/// Everything read from one log.
class TraceAnalysis {
public:
    void add(const BlatRecord& record);
    /// Forms the query groups and the queries' totals, once the input has ended.
    void finish();

    /// Chain order: process id modulo 16, each chain newest first.
    std::vector<Process*> processes_in_chain_order() const;
    /// Chain order of the texts: hash modulo 1001, each chain newest first.
    std::vector<TextEntry*> texts_in_chain_order() const;
    std::vector<Query*> queries_of_kind(QueryKind kind) const;
    size_t process_count() const { return processes_.size(); }

    static uint32_t text_hash(std::string_view text);
    static std::string normalised(std::string_view text);

private:
    Process& process(const TraceHost& host, int32_t id);
    Session& session(Process& process, int32_t id);
    Session& new_generation(Process& process, int32_t id, TimeStamp time);
    Query& query(Process& process, int32_t id);
    QueryGroup& group(Process& process, int32_t key);
    TextEntry& text_entry(std::string_view text);
    void attach_text(Query& query, Session& session, std::string_view location, std::string_view text);

    void add_process_record(Process& process, const TraceFields& fields);
    void add_session_record(Process& process, const TraceFields& fields);
    void add_transaction_record(Process& process, const TraceFields& fields);
    void add_query_record(Process& process, const TraceFields& fields);

    std::vector<std::unique_ptr<Process>> processes_;  // oldest first
    std::unordered_map<uint64_t, Process*> process_index_;
    std::vector<std::unique_ptr<TextEntry>> texts_;
    std::unordered_map<std::string, TextEntry*> text_index_;
};

}  // namespace tarv::pirok
