/*
 * Lends cursors and parsed queries from two fixed pools, so that a repeated request can go on with
 * an open cursor or at least skip the parse. `xsGetCursor` takes up a parked cursor or opens a new
 * one, which runs an idle query of the same text or a newly parsed one. Afterwards a cursor is
 * either parked, still holding its query, or closed, which makes the query idle but leaves it
 * findable by its text. Parked and idle records are queued newest first, so eviction and expiry
 * work from the back. Times come from the running request's `call_time`, which `reset_request`
 * must have set before.
 */
#include <algorithm>

#include "builtins/database/families.h"
#include "builtins/database/session.h"
#include "builtins/database/xml_sql.h"
#include "db/client/client.h"
#include "env/system/tools_version.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/fatal.h"
#include "vm/messages.h"
#include "vm/settings.h"
#include "vm/values/views.h"
#include "xml/search.h"
#include "xml/tree.h"

namespace tarv::builtins::xml_sql {
namespace {

constexpr int32_t kDefaultPoolSize = 1000;
constexpr int32_t kDefaultCursorInterval = 3600;
constexpr int32_t kDefaultQueryInterval = 1800;
constexpr uint32_t kParseOptionsFrom73 = 0x120;
constexpr std::string_view kSessionName = "vekta(main)";

// Zero and negative values count as not set: or_default(0, 1000) and or_default(-5, 1000) both
// give 1000.
int32_t or_default(int32_t value, int32_t otherwise) {
    return value > 0 ? value : otherwise;
}

// Does nothing when the record is not in the list, so callers need not know whether it was parked
// or idle. The whole list is searched.
template <class Record>
void take_out(std::list<Record*>& list, Record* record) {
    list.remove(record);
}

/// The database session of all XML-SQL statements, opened once for the runtime.
int32_t statement_session() {
    static int32_t session = 0;
    // A result of 0 is not remembered as a session: the next call tries to start one again.
    if (session == 0) session = qdm_start_session(kSessionName);
    return session;
}

uint32_t parse_options() {
    return al_dt_version_flag2() ? kParseOptionsFrom73 : 0;
}

// Several queries can share one text, because a second one is parsed while the first is in use.
// The entry is therefore chosen by its pointer, and `query.text` must still be the key it was
// entered under.
void remove_query_from_table(XmlSqlCache& cache, XSQuery& query) {
    auto [first, last] = cache.queries_by_text.equal_range(query.text);
    for (auto it = first; it != last; ++it) {
        if (it->second == &query) {
            cache.queries_by_text.erase(it);
            return;
        }
    }
}

XSCursor* oldest_parked() {
    XmlSqlCache& cache = xml_sql_cache();
    return cache.parked.empty() ? nullptr : cache.parked.back();
}

/// An idle query with that text, taken out of the idle ring.
XSQuery* reuse_query(const std::string& text) {
    XmlSqlCache& cache = xml_sql_cache();
    auto [first, last] = cache.queries_by_text.equal_range(text);
    for (auto it = first; it != last; ++it) {
        XSQuery& query = *it->second;
        // A query belongs to one cursor at a time, and a parked cursor still holds its query.
        // `in_use` is not set here but in `xsOpenCursor`, once there is a cursor for it.
        if (query.in_use) continue;
        take_out(cache.idle, &query);
        query.idle = false;
        ++cache.counters[kQueryReuses];
        return &query;
    }
    return nullptr;
}

int xsFreeQuery(XSQuery& query);

// Makes room in order of cost: idle queries go first, then parked cursors. With nothing free or
// idle and one cursor parked, the first pass closes the cursor, which makes its query idle, and
// the second pass frees that query. Null means that every query is held by a cursor at work, or
// that closing failed.
XSQuery* NewQuery() {
    XmlSqlCache& cache = xml_sql_cache();
    while (cache.free_queries.empty()) {
        if (!cache.idle.empty()) {
            if (xsFreeQuery(*cache.idle.back()) != 0) return nullptr;
        } else if (XSCursor* const parked = oldest_parked()) {
            if (xsCloseCursor(*parked) != 0) return nullptr;
        } else {
            return nullptr;
        }
    }
    XSQuery* const query = cache.free_queries.front();
    cache.free_queries.pop_front();
    return query;
}

// Only parked cursors are given up for a new one; when all cursors are at work the result is null.
XSCursor* NewCursor() {
    XmlSqlCache& cache = xml_sql_cache();
    while (cache.free_cursors.empty()) {
        XSCursor* const parked = oldest_parked();
        if (!parked || xsCloseCursor(*parked) != 0) return nullptr;
    }
    XSCursor* const cursor = cache.free_cursors.front();
    cache.free_cursors.pop_front();
    return cursor;
}

XSQuery* parse_query(const std::string& text) {
    XmlSqlCache& cache = xml_sql_cache();
    XSQuery* const query = NewQuery();
    if (!query) {
        xsReportError("NewQuery() failed");
        return nullptr;
    }
    query->statement = sql_parse(text, statement_session(), parse_options(), query->binder);
    if (!query->statement) {
        xsReportSqlError(nullptr);
        // Names announced before the parse failed may already have become attributes, and the
        // record must go back to the pool empty.
        query->attributes.clear();
        cache.free_queries.push_front(query);
        return nullptr;
    }
    try {
        query->text = text;
        cache.queries_by_text.emplace(text, query);
    } catch (const std::bad_alloc&) {
        xsReportError("Can't allocate string space");
        // The statement is closed before the attributes are cleared because it uses them until it
        // goes. The table needs no clean-up: an insertion that throws leaves no entry.
        sql_close(std::move(query->statement));
        query->attributes.clear();
        query->text.clear();
        cache.free_queries.push_front(query);
        return nullptr;
    }
    ++cache.counters[kQueriesParsed];
    return query;
}

// The copy was made in the cache's context by `xsParkCursor`, so it is deleted there and not in
// the request's context.
void delete_kept_parameters(XSCursor& cursor) {
    if (!cursor.kept_parameters) return;
    xmlDeleteList(XmlRange::only(cursor.kept_parameters), *xml_sql_cache().context);
    cursor.kept_parameters = nullptr;
}

// The elements belong to the document of a request, which a parked cursor may outlive; the shape
// itself is kept for the next rows.
void forget_elements(LayoutList& layout) {
    for (XSLayout& node : layout) {
        node.current = nullptr;
        forget_elements(node.children);
    }
}

// Refuses a query that a cursor still holds. Otherwise the order matters: the statement goes
// before the attributes it uses, and the table entry before the text it is found by.
int xsFreeQuery(XSQuery& query) {
    if (query.in_use) return -1;
    XmlSqlCache& cache = xml_sql_cache();
    if (query.statement) sql_close(std::move(query.statement));
    remove_query_from_table(cache, query);
    query.attributes.clear();
    take_out(cache.idle, &query);
    query.text.clear();
    query.idle_since = 0;
    query.executed = query.idle = false;
    cache.free_queries.push_front(&query);
    return 0;
}

void trace_setting(const char* name, int32_t value) {
    if (debug_on(dbg::kResources)) std::fprintf(stderr, "Setting resource %s to %d\n", name, value);
}

int make_cache() {
    Settings& values = settings();
    XmlSqlCache& cache = xml_sql_cache();
    const int32_t queries = or_default(values.xml_numQueries, kDefaultPoolSize);
    // An open cursor needs a query of its own, so more cursors than queries could never be used:
    // 200 cursors with 50 queries become 50 cursors.
    const int32_t cursors = std::min(or_default(values.xml_numCursors, kDefaultPoolSize), queries);
    cache.cursor_interval = or_default(values.xml_intervalCursors, kDefaultCursorInterval);
    cache.query_interval = or_default(values.xml_intervalQueries, kDefaultQueryInterval);
    trace_setting("xml_numCursors", cursors);
    trace_setting("xml_numQueries", queries);
    trace_setting("xml_intervalCursors", cache.cursor_interval);
    trace_setting("xml_intervalQueries", cache.query_interval);

    // Set before the allocations, because `xml_free_all` does nothing without it and has to clear
    // up when one of them throws.
    cache.initialised = true;
    if (!cache.context) cache.context = CreateContext();
    cache.queries_by_text.reserve(257);
    // The pools never grow, so the pointers to their records that the lists and the table hold
    // stay valid until the cache is freed.
    cache.cursor_pool = std::make_unique<XSCursor[]>(static_cast<size_t>(cursors));
    cache.query_pool = std::make_unique<XSQuery[]>(static_cast<size_t>(queries));
    cache.cursor_count = cursors;
    cache.query_count = queries;
    for (int32_t i = 0; i < cursors; ++i) {
        // Numbers start at 1, which leaves 0 as the id that names no cursor.
        cache.cursor_pool[i].number = i + 1;
        cache.free_cursors.push_back(&cache.cursor_pool[i]);
    }
    for (int32_t i = 0; i < queries; ++i) cache.free_queries.push_back(&cache.query_pool[i]);
    return 0;
}

// An existing cache keeps its sizes, and the settings are not touched then. Arguments of 0 or less
// are stored as they are and replaced by the defaults when the cache is made.
BuiltinResult init_sql(BuiltinCall& call) {
    if (xml_sql_cache().initialised) return call.return_long(-1);
    if (debug_on(dbg::kResources)) trace_print("Overriding default cache sizes from 3GL\n");
    Settings& values = settings();
    values.xml_numCursors = call.long_arg(0);
    values.xml_numQueries = call.long_arg(1);
    values.xml_intervalCursors = call.long_arg(2);
    values.xml_intervalQueries = call.long_arg(3);
    return call.return_long(xsInitCache());
}

BuiltinResult refresh_cache(BuiltinCall& call) {
    // Must come first: the sweep compares with the call time set here, and an error element left
    // from before would look like a failure of this sweep.
    reset_request(call.process());
    if (!start_qdm_session(call.process())) return call.return_long(-1);
    xsExpireCache();
    XmlSqlRequest& request = xml_sql_request();
    if (!request.error) return call.return_long(0);
    // There is no request document here to carry the messages, so they are dropped and only the -1
    // tells of them. The pointer is cleared so that it does not outlive the element.
    xmlDeleteList(XmlRange::only(std::exchange(request.error, nullptr)), *request.context);
    return call.return_long(-1);
}

BuiltinResult cache_statistics(BuiltinCall& call) {
    mir_symbol& array = call.arg(0);
    if (!array.has(sym::ARRAY)) {
        (void)call.fail("%s", mr_text(MR_NOTARRAY));
        return call.return_long(-1);
    }
    if (!array.has(sym::LONG) || array.dims != 1) {
        (void)call.fail("%s", mr_text(MR_TYPEMIS));
        return call.return_long(-1);
    }
    const std::span<int32_t> elements = call.longs_arg(0);
    if (call.failed()) return call.return_long(-1);
    const std::array<int32_t, kCacheCounters>& counters = xml_sql_cache().counters;
    // The shorter side decides: an array of 2 receives the cursor misses and reuses, and in an
    // array of 10 the elements after the fourth keep their values.
    std::copy_n(counters.begin(), std::min(elements.size(), counters.size()), elements.begin());
    return call.return_long(0);
}

constexpr builtin_entry kXmlSqlBuiltins[] = {
    {"xmlexecutesql", xmlexecutesql, "long (long request, long company)",
     "xmlexecutesql(request, company) runs the SQL requests of the XML node and puts the rows into it as XML; 0, -1 "
     "with the errors in its error element, -13 when the calling object may not use it."},
    {"xmlinitsql", init_sql, "long (long cursors, long queries, long cursor_interval, long query_interval)",
     "xmlinitsql(cursors, queries, cursor.interval, query.interval) makes the cache of XML-SQL cursors and queries; 0, "
     "-2 when it cannot be made, -1 when it exists already."},
    {"xmlrefreshsqlcache", refresh_cache, "long ()",
     "Closes the cursors and queries of the cache that have expired; 0, or -1 when closing reported errors."},
    {"xmlstatisticssqlcache", cache_statistics, "long (ref long counters())",
     "Puts the counters of the XML-SQL cache into the LONG array; 0."},
};

}  // namespace

XmlSqlCache& xml_sql_cache() {
    // Never destroyed, so the statements and the context are not torn down by static destruction
    // at exit; `xml_free_all` is the way to release them.
    static XmlSqlCache& cache = *new XmlSqlCache;
    return cache;
}

// To be called only while there is no cache, as `init_sql` checks: `make_cache` replaces the pools
// that the lists point into. When memory runs out, what was already made is released and the
// result is -2.
int xsInitCache() {
    try {
        return make_cache();
    } catch (const std::bad_alloc&) {
        xml_free_all();
        return -2;
    }
}

void xml_free_all() {
    XmlSqlCache& cache = xml_sql_cache();
    if (!cache.initialised) return;
    // Cursors go before queries, since closing a cursor is what makes its query idle and lets the
    // later loop free it.
    while (XSCursor* const cursor = oldest_parked()) {
        if (xsCloseCursor(*cursor) != 0) {
            // A cursor that fails to close stays at the back of the ring; without this removal the
            // loop would meet it forever.
            cache.parked.pop_back();
        }
    }
    cache.free_cursors.clear();
    cache.cursor_pool.reset();
    while (!cache.idle.empty()) xsFreeQuery(*cache.idle.back());
    cache.queries_by_text.clear();
    cache.free_queries.clear();
    cache.query_pool.reset();
    cache.cursor_count = cache.query_count = 0;
    cache.last_cursor_sweep = cache.last_query_sweep = 0;
    cache.initialised = false;
}

XSCursor* xsGetCursor(const std::string& text, int32_t& id, xml_node* parameters, xml_node* layout, int16_t company,
                      int32_t position) {
    XmlSqlCache& cache = xml_sql_cache();
    if (id > 0 && id <= cache.cursor_count) {
        XSCursor& named = cache.cursor_pool[id - 1];
        // No parameters match only a cursor that was parked without any; otherwise the elements
        // are compared by content with the kept copy.
        const bool same_parameters =
            parameters ? named.kept_parameters &&
                             xmlListCmp(XmlRange::only(parameters), XmlRange::only(named.kept_parameters)) == 0
                       : !named.kept_parameters;
        // A cursor can only move forward: with 20 rows delivered, position 20 or 35 can go on from
        // here, but position 10 needs a new execution. The other conditions matter because the
        // number may by now belong to a cursor with another query.
        if (named.query && named.parked && named.company == company && named.query->text == text &&
            position >= named.rows_delivered && same_parameters) {
            take_out(cache.parked, &named);
            named.parked = false;
            // The query is not executed again, and the existing layout serves on; the `layout`
            // argument is used only for a new cursor.
            named.parameters = named.kept_parameters;
            ++cache.counters[kCursorReuses];
            return &named;
        }
    }
    if (id > 0) {
        // Tells the caller that the named cursor is not being continued. A request that came with
        // id 0 named none and so counts as no miss.
        id = 0;
        ++cache.counters[kCursorMisses];
    }
    XSCursor* const cursor = xsOpenCursor(text, parameters, company, nullptr);
    if (!cursor) return nullptr;
    // The layout is made from the attributes of the query, so the cursor has to be open first.
    std::optional<LayoutList> built =
        xsBuildLayout(cursor->query->attributes, layout, cursor->has_constructors, nullptr);
    if (!built) {
        xsCloseCursor(*cursor);
        return nullptr;
    }
    cursor->layout = std::move(*built);
    return cursor;
}

XSCursor* xsOpenCursor(const std::string& text, xml_node* parameters, int16_t company, XSCursor* parent) {
    XSQuery* query = reuse_query(text);
    if (!query) query = parse_query(text);
    if (!query) return nullptr;
    XSCursor* const cursor = NewCursor();
    if (!cursor) {
        xsReportError("NewCursor() failed");
        // The query is in neither list at this moment, and no cursor would give it back, so it has
        // to be freed here.
        xsFreeQuery(*query);
        return nullptr;
    }
    cursor->query = query;
    cursor->company = company;
    cursor->parent = parent;
    // From here on `xsCloseCursor` returns both records, also when the execution fails.
    query->in_use = true;
    if (xsExecuteCursor(*cursor, parameters, company) != 0) {
        xsCloseCursor(*cursor);
        return nullptr;
    }
    return cursor;
}

int xsExecuteCursor(XSCursor& cursor, xml_node* parameters, int16_t company) {
    XmlSqlRequest& request = xml_sql_request();
    // The running request notes what is being executed and from which element, as the binder has
    // no parameter naming them.
    request.query = cursor.query;
    request.parameters = parameters;
    cursor.parameters = parameters;
    if (parameters) {
        if (const int bound = xsBindParameters(cursor); bound < 0) {
            xsReportError("Error: in setting parameters (%d)", bound);
            return -1;
        }
    }
    if (sql_exec(*cursor.query->statement, company) != 0) {
        xsReportSqlError(cursor.query->statement.get());
        return -1;
    }
    cursor.query->executed = true;
    cursor.rows_delivered = 0;
    // After a run with other parameters the old copy no longer describes the rows. The comparison
    // protects a cursor that is run again from its own kept copy.
    if (cursor.kept_parameters != parameters) delete_kept_parameters(cursor);
    return 0;
}

void xsParkCursor(XSCursor& cursor, xml_node* parameters) {
    XmlSqlCache& cache = xml_sql_cache();
    // Parking a parked cursor again keeps its place and its time, so the ring stays ordered by
    // age.
    if (!cursor.parked) {
        cache.parked.push_front(&cursor);
        cursor.parked = true;
        cursor.parked_since = xml_sql_request().call_time;
    }
    if (!cursor.kept_parameters && parameters) {
        // Copied into the cache's context because the request's element may be gone when the
        // cursor is taken up again. A copy from an earlier parking is kept, as a reused cursor has
        // equal parameters.
        cursor.kept_parameters = xmlDuplicateList(XmlRange::only(parameters), *cache.context);
    }
    cursor.parameters = cursor.kept_parameters;
    cursor.tuple_parent = nullptr;
    forget_elements(cursor.layout);
}

int xsCloseCursor(XSCursor& cursor) {
    XmlSqlCache& cache = xml_sql_cache();
    if (XSQuery* const query = cursor.query) {
        // When the statement cannot be stopped, nothing has been changed yet: the cursor keeps its
        // query and its place, and the caller gets -1.
        if (!sql_check_handle(query->statement.get(), request_binder()) || sql_break(*query->statement) != 0) {
            if (query->statement) xsReportSqlError(query->statement.get());
            xsReportError("sql_break failed");
            return -1;
        }
        // The attributes stay with the query for its next cursor, but the layout nodes they point
        // to are freed below.
        for (XSAttribute& attribute : query->attributes) attribute.layout = nullptr;
        query->in_use = false;
        query->idle = true;
        query->idle_since = xml_sql_request().call_time;
        cache.idle.push_front(query);
    }
    delete_kept_parameters(cursor);
    xsFreeLayout(cursor.layout);
    take_out(cache.parked, &cursor);
    const int32_t number = cursor.number;
    // Clears every field at once, but the number is the record's place in the pool and must
    // survive. The record is then the first to be handed out again, so an old id can soon name a
    // different cursor.
    cursor = XSCursor{};
    cursor.number = number;
    cache.free_cursors.push_front(&cursor);
    return 0;
}

void xsCloseNestedCursors(LayoutList& layout) {
    for (XSLayout& node : layout) {
        // The node lets go of the pointer before the close, because the record may be handed out
        // again for another query.
        if (node.nested) xsCloseCursor(*std::exchange(node.nested, nullptr));
        xsCloseNestedCursors(node.children);
    }
}

void xsExpireCache() {
    XmlSqlCache& cache = xml_sql_cache();
    if (!cache.initialised) return;
    const int64_t now = xml_sql_request().call_time;
    // With an interval of 3600 and the last sweep at 10000, the next one runs from 13601 on. A
    // sweep at 20000 closes a cursor parked at 16399 and keeps one parked at 16400.
    if (now > cache.last_cursor_sweep + cache.cursor_interval) {
        cache.last_cursor_sweep = now;
        while (XSCursor* const cursor = oldest_parked()) {
            // The back is the oldest, so the first cursor that is young enough ends the sweep. So
            // does a failed close, which would otherwise be tried again without end.
            if (cursor->parked_since >= now - cache.cursor_interval || xsCloseCursor(*cursor) != 0) break;
        }
    }
    // Queries released by the cursor sweep just above became idle at `now`, so they stay for a
    // full interval of their own.
    if (now > cache.last_query_sweep + cache.query_interval) {
        cache.last_query_sweep = now;
        while (!cache.idle.empty()) {
            XSQuery& query = *cache.idle.back();
            if (query.idle_since >= now - cache.query_interval || xsFreeQuery(query) != 0) break;
        }
    }
}

}  // namespace tarv::builtins::xml_sql

namespace tarv::builtins {

BuiltinFamily xml_sql_builtins() {
    return {"XML-SQL", xml_sql::kXmlSqlBuiltins};
}

// Opens the release of the cache to code outside the `xml_sql` namespace. It may be called without
// a cache, and `xmlinitsql` can make a new one afterwards.
void xml_sql_free_all() {
    xml_sql::xml_free_all();
}

}  // namespace tarv::builtins
