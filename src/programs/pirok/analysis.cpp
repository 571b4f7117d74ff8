#include "programs/pirok/analysis.h"

#include <algorithm>
#include <bit>
#include <ranges>
#include <utility>

namespace tarv::pirok {
namespace {

enum TraceType : uint16_t { kProcess, kSession, kRetryPoint, kTransaction, kQuery };
enum ProcessRecord : uint16_t { kProcessStart, kProcessExit, kParentProcess };
enum SessionRecord : uint16_t {
    kSessionStart,
    kSessionReuse,
    kSessionStop,
    kDriverAttached,
    kDriverDetached,
    kDriverSessionStart,
    kDriverSessionReuse,
    kDriverSessionStop
};
enum TransactionRecord : uint16_t { kCommit, kAbort, kDriverCommit = 5, kDriverAbort = 6 };
enum QueryRecord : uint16_t {
    kQueryInfo = 0,
    kQueryRetry = 9,
    kAggregate = 8,
    kNetworkId = 10,
    kDriverInfo = 100,
    kDriverAggregate = 108,
    kDatabaseCalls = 208
};

bool is_operation(uint16_t subtype) {
    return (subtype >= 1 && subtype <= 5) || subtype == kQueryRetry || (subtype >= 101 && subtype <= 105);
}

/// Whether `candidate` is `process` or one of its ancestors: such a parent would close a circle.
bool in_line_of(const Process* candidate, const Process* process) {
    for (; process; process = process->parent) {
        if (process == candidate) return true;
    }
    return false;
}

template <class T>
std::vector<T*> in_chain_order(const std::vector<std::unique_ptr<T>>& entries, uint32_t chains, auto chain_of) {
    std::vector<std::vector<T*>> chained(chains);
    for (const auto& entry : entries | std::views::reverse) chained[chain_of(*entry) % chains].push_back(entry.get());
    std::vector<T*> result;
    for (const auto& chain : chained) result.insert(result.end(), chain.begin(), chain.end());
    return result;
}

}  // namespace

uint32_t TraceAnalysis::text_hash(std::string_view text) {
    uint32_t hash = 0;
    for (const char c : text) hash = std::rotl(hash, 7) + static_cast<uint32_t>(static_cast<int32_t>(c));
    return hash;
}

std::string TraceAnalysis::normalised(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\n\r\f\v";
    std::string result;
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == text.npos) return result;
    bool in_blanks = false;
    for (const char c : text.substr(first)) {
        if (kBlanks.find(c) != kBlanks.npos) {
            in_blanks = true;
            continue;
        }
        if (std::exchange(in_blanks, false)) result.push_back(' ');
        result.push_back(c);
    }
    if (in_blanks) result.push_back(' ');
    return result;
}

Process& TraceAnalysis::process(const TraceHost& host, int32_t id) {
    const uint64_t key = static_cast<uint64_t>(host.address()) << 32 | static_cast<uint32_t>(id);
    Process*& found = process_index_[key];
    if (!found) {
        processes_.push_back(std::make_unique<Process>());
        found = processes_.back().get();
        found->host = host;
        found->id = id;
    }
    return *found;
}

Session& TraceAnalysis::session(Process& process, int32_t id) {
    Session*& found = process.current_sessions[id];
    if (!found) {
        process.sessions.push_back(std::make_unique<Session>());
        found = process.sessions.back().get();
        found->process = &process;
        found->id = id;
    }
    return *found;
}

Session& TraceAnalysis::new_generation(Process& process, int32_t id, TimeStamp time) {
    Session& old = session(process, id);
    old.stop = time;
    if (old.generation == 0) old.generation = 1;
    process.sessions.push_back(std::make_unique<Session>());
    Session& current = *process.sessions.back();
    current.process = &process;
    current.id = id;
    current.generation = old.generation + 1;
    process.current_sessions[id] = &current;
    return current;
}

Query& TraceAnalysis::query(Process& process, int32_t id) {
    std::unique_ptr<Query>& found = process.queries[id];
    if (!found) {
        found = std::make_unique<Query>();
        found->process = &process;
        found->id = id;
        process.query_order.push_back(found.get());
    }
    return *found;
}

QueryGroup& TraceAnalysis::group(Process& process, int32_t key) {
    QueryGroup*& found = process.group_index[key];
    if (!found) {
        process.groups.push_back(std::make_unique<QueryGroup>());
        found = process.groups.back().get();
        found->process = &process;
        found->key = key;
    }
    return *found;
}

TextEntry& TraceAnalysis::text_entry(std::string_view text) {
    TextEntry*& found = text_index_[std::string(text)];
    if (!found) {
        texts_.push_back(std::make_unique<TextEntry>());
        found = texts_.back().get();
        found->number = static_cast<int32_t>(texts_.size());
        found->hash = text_hash(text);
        found->text = text;
        found->normalised = normalised(text);
    }
    return *found;
}

void TraceAnalysis::attach_text(Query& query, Session& session, std::string_view location, std::string_view text) {
    query.location = location;
    TextEntry& entry = text_entry(text);
    if (query.text != &entry) {
        query.text = &entry;
        entry.queries.push_back(&query);
    }
    if (query.session != &session) {
        query.session = &session;
        session.queries.push_back(&query);
    }
}

void TraceAnalysis::add(const BlatRecord& record) {
    Process& writer = process(record.host, record.process);
    const TraceFields fields(record.type, record.data);
    switch (record.type) {
        case kProcess: add_process_record(writer, fields); break;
        case kSession: add_session_record(writer, fields); break;
        case kTransaction: add_transaction_record(writer, fields); break;
        case kQuery: add_query_record(writer, fields); break;
        default: break;  // retry points do not count here
    }
}

void TraceAnalysis::add_process_record(Process& writer, const TraceFields& fields) {
    switch (fields.subtype()) {
        case kProcessStart:
            writer.user = fields.text(16, 2);
            writer.program = fields.text(16, 4);
            writer.start = fields.timestamp();
            break;
        case kProcessExit: writer.exit = fields.timestamp(); break;
        case kParentProcess: {
            Process& parent = process(fields.host(4), fields.signed32(8));
            if (!writer.parent && !in_line_of(&writer, &parent)) {
                writer.parent = &parent;
                parent.children.push_back(&writer);
            }
            break;
        }
        default: break;
    }
}

void TraceAnalysis::add_session_record(Process& writer, const TraceFields& fields) {
    const TimeStamp time = fields.timestamp().value_or(TimeStamp{});
    const int32_t id = fields.signed32(12);
    switch (fields.subtype()) {
        case kSessionStart:
        case kSessionReuse: {
            Session& entry = fields.subtype() == kSessionStart ? session(writer, id) : new_generation(writer, id, time);
            entry.start = time;
            entry.name = fields.text(20, 16);
            entry.location = fields.text(20, 18);
            break;
        }
        case kSessionStop:
        case kDriverSessionStop: session(writer, id).stop = time; break;
        case kDriverAttached: {
            Session& own = session(writer, id);
            Process& driver = process(fields.host(16), fields.signed32(20));
            Session& driver_session = session(driver, fields.signed32(24));
            if (!driver.parent && !in_line_of(&driver, &writer)) {
                driver.parent = &writer;
                writer.children.push_back(&driver);
            }
            if (!driver_session.parent && &driver_session != &own) {
                driver_session.parent = &own;
                own.children.push_back(&driver_session);
            }
            break;
        }
        case kDriverSessionStart: session(writer, id).start = time; break;
        case kDriverSessionReuse: {
            Session* const old_parent = session(writer, id).parent;
            Session& entry = new_generation(writer, id, time);
            entry.start = time;
            if (old_parent) {
                Session& parent = session(*old_parent->process, old_parent->id);
                if (&parent != &entry) {
                    entry.parent = &parent;
                    parent.children.push_back(&entry);
                }
            }
            break;
        }
        default: break;
    }
}

void TraceAnalysis::add_transaction_record(Process& writer, const TraceFields& fields) {
    switch (fields.subtype()) {
        case kCommit:
        case kAbort:
        case kDriverCommit:
        case kDriverAbort: session(writer, fields.signed32(12)).last_commit = fields.timestamp(); break;
        default: break;
    }
}

void TraceAnalysis::add_query_record(Process& writer, const TraceFields& fields) {
    const uint16_t subtype = fields.subtype();
    if (subtype == kQueryInfo) {
        Query& entry = query(writer, fields.signed32(4));
        if (entry.kind == QueryKind::kUnknown) entry.kind = QueryKind::kTarvSql;
        attach_text(entry, session(writer, fields.signed32(8)), fields.text(16, 12), fields.text(16, 14));
    } else if (subtype == kNetworkId) {
        Query& entry = query(writer, fields.signed32(4));
        QueryGroup& joined = group(writer, fields.signed32(8));
        if (entry.group != &joined) {
            entry.group = &joined;
            joined.tarv_queries.push_back(&entry);
        }
    } else if (subtype == kDriverInfo) {
        Query& entry = query(writer, fields.signed32(8));
        if (entry.kind == QueryKind::kUnknown) entry.kind = QueryKind::kNative;
        attach_text(entry, session(writer, fields.signed32(12)), {}, fields.text(18, 16));
        QueryGroup& joined = group(writer, fields.signed32(4));
        if (entry.group != &joined) {
            entry.group = &joined;
            joined.driver_queries.push_back(&entry);
        }
    } else if (is_operation(subtype)) {
        Query& entry = query(writer, fields.signed32(12));
        if (entry.kind == QueryKind::kUnknown) entry.kind = subtype < 100 ? QueryKind::kTarvSql : QueryKind::kNative;
        const TimeStamp time = fields.timestamp().value_or(TimeStamp{});
        if (!entry.last || trace_later(time, entry.last->time)) entry.last = Operation{subtype, time, 0};
        const uint32_t duration = fields.duration().value_or(0);
        if (duration != 0 && (!entry.longest || duration >= entry.longest->duration)) {
            entry.longest = Operation{subtype, time, duration};
        }
    } else if (subtype == kAggregate || subtype == kDriverAggregate) {
        query(writer, fields.signed32(4)).figures = OperationFigures::from_aggregate(fields);
    } else if (subtype == kDatabaseCalls) {
        query(writer, fields.signed32(4)).db_calls =
            OperationFigures::Tally{fields.signed32(8), fields.native32(12), fields.native32(16), fields.native32(20)};
    }
}

void TraceAnalysis::finish() {
    for (const auto& owner : processes_) {
        Process& process = *owner;
        if (!process.groups.empty()) continue;
        for (Query* entry : process.query_order) {
            QueryGroup& own = group(process, entry->id);
            own.tarv_queries.push_back(entry);
            entry->group = &own;
        }
    }
    for (const auto& owner : processes_) {
        Process& process = *owner;
        if (!process.parent) continue;
        std::erase_if(process.groups, [&](const std::unique_ptr<QueryGroup>& child) {
            const auto partner = process.parent->group_index.find(child->key);
            if (partner == process.parent->group_index.end() || partner->second == child.get()) return false;
            QueryGroup& parent_group = *partner->second;
            for (Query* entry : child->driver_queries) {
                entry->group = &parent_group;
                parent_group.driver_queries.push_back(entry);
            }
            child->driver_queries.clear();
            if (!child->tarv_queries.empty()) return false;
            process.group_index.erase(child->key);
            return true;
        });
    }
    for (const auto& owner : processes_) {
        for (Query* entry : owner->query_order) {
            if (entry->db_calls) {
                entry->total = entry->db_calls->total;
                entry->maximum = entry->db_calls->max;
            } else if (entry->figures && entry->figures->parse.count != 0) {
                const OperationFigures& f = *entry->figures;
                entry->total = f.parse.total + f.exec.total + f.fetch.total + f.break_.total + f.close.total;
                entry->maximum = std::max({f.parse.max, f.exec.max, f.fetch.max, f.break_.max, f.close.max});
            } else {
                entry->total = 0;
                entry->maximum = entry->longest ? entry->longest->duration : 0;
            }
        }
    }
}

std::vector<Process*> TraceAnalysis::processes_in_chain_order() const {
    return in_chain_order(processes_, 16, [](const Process& p) { return static_cast<uint32_t>(p.id); });
}

std::vector<TextEntry*> TraceAnalysis::texts_in_chain_order() const {
    return in_chain_order(texts_, 1001, [](const TextEntry& t) { return t.hash; });
}

std::vector<Query*> TraceAnalysis::queries_of_kind(QueryKind kind) const {
    std::vector<Query*> result;
    for (const auto& owner : processes_) {
        for (Query* entry : owner->query_order) {
            if (entry->kind == kind) result.push_back(entry);
        }
    }
    return result;
}

}  // namespace tarv::pirok
