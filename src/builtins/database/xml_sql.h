#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/common/column_type.h"
#include "db/dictionary/domain.h"
#include "db/query/binder.h"
#include "statement/statement.h"
#include "vm/builtin.h"
#include "xml/context.h"

// XML-SQL: a query and the shape of its result, described in an XML request, run with the rows added to the same
// document. One request runs at a time; parsed queries and open cursors are kept in one cache for the whole runtime.
// Every failure is a message in the request's error element.

namespace tarv {
struct mir_process;
}

namespace tarv::builtins::xml_sql {

struct XSCursor;
struct XSLayout;
struct XSQuery;

/// What a name that the SQL layer announced stands for.
enum class AttributeKind : uint8_t { kColumn = 1, kCompanyColumn = 5, kTable = 6, kOther = 8 };

/// A name of a statement: a dictionary column, the company column, a table, or a host variable.
struct XSAttribute {
    std::string given_name;  // as the SQL layer passed it; the attribute is found again by it
    std::string name;        // of a table alias: the table's
    XSLayout* layout = nullptr;
    ColumnType type = QDM_NO_TYPE;
    AttributeKind kind = AttributeKind::kOther;
    size_t name_offset = 0;  // characters left out of element names

    std::string_view element_name() const { return std::string_view(name).substr(std::min(name_offset, name.size())); }
};

using LayoutList = std::list<XSLayout>;

/// The flag bits of a layout node.
enum LayoutFlag : uint32_t {
    kLayoutPlain = 0x1,
    kLayoutAssociation = 0x2,
    kLayoutTableColumns = 0x8,
    kLayoutAlias = 0x10,
    kLayoutConstructor = 0x20,
    kLayoutNewTuple = 0x80,
};

/// A node of a cursor's result shape. Every list holds its nodes newest first.
struct XSLayout {
    std::string name;
    xml_node* current = nullptr;  // its element in the row being built, or in metadata its group
    uint32_t flags = 0;
    std::string reference;  // of a constructor node: the id of the constructor that it holds
    XSCursor* nested = nullptr;
    LayoutList children;

    bool has(uint32_t bits) const { return (flags & bits) != 0; }
};

/// One parsed constructor element of a request.
struct XSConstructor {
    std::string query;  // normalised
    std::string id;
    xml_node* layout = nullptr;  // its first element
    xml_node* parameters = nullptr;
    xml_node* parameter_list = nullptr;  // only when there are no parameters
    bool owns_layout = false;            // made for it in the cache's context
    bool metadata = false;
};

/// The caller of one cached statement: its names become attributes, its values XML.
class QueryBinder final : public SqlBinder {
public:
    explicit QueryBinder(XSQuery& query) : query_(query) {}

    void report_error(int line, std::string_view text) override;
    std::shared_ptr<SqlVariable> create_variable(std::string_view name) override;
    std::shared_ptr<SqlRecord> create_record(std::string_view name) override;
    std::shared_ptr<SqlVariable> create_variable_for_update(std::string_view name) override;
    std::shared_ptr<SqlRecord> create_record_for_update(std::string_view name) override;

private:
    XSQuery& query_;
};

struct XSQuery {
    int64_t idle_since = 0;
    std::string text;                   // the key in the cache's table
    std::list<XSAttribute> attributes;  // newest first
    QueryBinder binder{*this};
    SqlHandle statement;  // after the binder and the attributes, which it uses until it goes
    bool in_use = false;
    bool executed = false;
    bool idle = false;
};

struct XSCursor {
    int32_t number = 0;  // from 1, its place in the pool
    XSCursor* parent = nullptr;
    int64_t parked_since = 0;
    int32_t rows_delivered = 0;           // since its last execution, the rows passed over included
    xml_node* kept_parameters = nullptr;  // a copy in the cache's context, while it is parked
    xml_node* parameters = nullptr;
    xml_node* tuple_parent = nullptr;
    XSQuery* query = nullptr;  // none while the record is free
    LayoutList layout;
    int16_t company = 0;
    bool parked = false;
    bool has_constructors = false;
};

/// The counters of xmlstatisticssqlcache, in its order.
enum CacheCounter { kCursorMisses, kCursorReuses, kQueriesParsed, kQueryReuses, kCacheCounters };

struct XmlSqlCache {
    bool initialised = false;
    XmlContextLink context;  // default layouts and kept parameters; it stays when the cache is freed
    std::unordered_multimap<std::string, XSQuery*> queries_by_text;
    std::unique_ptr<XSCursor[]> cursor_pool;
    std::unique_ptr<XSQuery[]> query_pool;
    int32_t cursor_count = 0, query_count = 0;
    std::list<XSCursor*> free_cursors, parked;  // rings: the newest at the front
    std::list<XSQuery*> free_queries, idle;
    int32_t cursor_interval = 0, query_interval = 0;  // seconds
    int64_t last_cursor_sweep = 0, last_query_sweep = 0;
    std::array<int32_t, kCacheCounters> counters{};
};

XmlSqlCache& xml_sql_cache();

/// The state of the running request.
struct XmlSqlRequest {
    xml_context* context = nullptr;  // the calling process's current one, where all results are made
    xml_node* dataset = nullptr;
    xml_node* error = nullptr;
    const std::vector<XSConstructor>* constructors = nullptr;
    int64_t call_time = 0;
    int32_t associations = 0;
    XSCursor* fetching = nullptr;
    bool new_row = false;
    bool skipping = false;
    XSQuery* query = nullptr;        // being executed
    xml_node* parameters = nullptr;  // and the element that it is bound from
};

XmlSqlRequest& xml_sql_request();
/// No error element, the process's current context, the time of the call.
void reset_request(mir_process& process);

// The messages of a request.

[[gnu::format(printf, 1, 2)]] void xsReportError(const char* format, ...);
/// The SQL layer's error: of the statement, or, without one, what `qdm_errno` says.
void xsReportSqlError(const SQLClassicHandle* statement);
/// Hears the errors that the SQL layer reports of a missing statement.
SqlBinder& request_binder();
/// A name or text that would have to be cut is refused, by its bytes or its characters.
bool within_limit(std::string_view text, size_t limit, const char* what);
bool within_characters(std::string_view text, size_t limit, const char* what);

// The cursor and query cache.

int xsInitCache();
void xml_free_all();
XSCursor* xsGetCursor(const std::string& text, int32_t& id, xml_node* parameters, xml_node* layout, int16_t company,
                      int32_t position);
XSCursor* xsOpenCursor(const std::string& text, xml_node* parameters, int16_t company, XSCursor* parent);
int xsExecuteCursor(XSCursor& cursor, xml_node* parameters, int16_t company);
void xsParkCursor(XSCursor& cursor, xml_node* parameters);
int xsCloseCursor(XSCursor& cursor);
void xsCloseNestedCursors(LayoutList& layout);
/// Closes the cursors parked, and frees the queries idle, for longer than their interval before the call time; each
/// kind at most once in its interval.
void xsExpireCache();

// Names, layouts, tuples and metadata.

/// The parts of a normalised query text from after `start` to `stop` or the end, split at commas and trimmed.
std::vector<std::string_view> clause_parts(std::string_view text, std::string_view start, std::string_view stop);
XSAttribute* xsMapSymbol(XSQuery& query, std::string_view name, int kind, bool for_update = false);
/// Writes one fetched value of an attribute into the row being built.
void xsNewTuple(const XSAttribute* attribute, const SqlOutput& value);
xml_node* xsDefaultLayout(std::string_view after_from);
std::optional<LayoutList> xsBuildLayout(std::list<XSAttribute>& attributes, xml_node* first, bool& has_constructors,
                                        const XSLayout* holder);
void xsFreeLayout(LayoutList& layout);
/// The first node of that name whose flags include all of `flags`, each node before its subtree.
XSLayout* xsFindLayoutNode(LayoutList& list, std::string_view name, uint32_t flags);
void xsAddMetaData(XSCursor& cursor);

struct ColumnInfo {
    ColumnType type = QDM_NO_TYPE;
    int32_t length = 0;
    int32_t depth = 1;
    int32_t array_index = 0;
    bool of_element = false;  // the name was "column(index)"
};
std::optional<ColumnInfo> xsColumnInfo(std::string_view name);

// Parameters.

int xsBindParameters(XSCursor& cursor);
/// A text for a field of the domain: without its leading blanks, then put to the right or in the middle of the
/// domain's length by its alignment 'r' or 'm'. Another alignment than 'l' leaves it as it is.
std::string xsAlignParameter(std::string_view text, const qpd_domain& domain);

// Requests.

/// A query text as the cache knows it: outside quotes, runs of white space are one blank and letters lower case.
std::string normalised_query(std::string_view text);
int xsBindNestedCursors(XSCursor& cursor);
BuiltinResult xmlexecutesql(BuiltinCall& call);

}  // namespace tarv::builtins::xml_sql
