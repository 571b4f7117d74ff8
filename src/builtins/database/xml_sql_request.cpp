/*
 * Runs a query described by an XML constructor element and gathers its rows as tuples under the
 * dataset around it. xmlexecutesql admits the caller, xsExecuteRequest resets the state and starts
 * the session, xsParseRequest turns the element and its nested constructors into records, and
 * run_passes gets a cursor and fetches. A fetched row may run nested cursors through walk_nested,
 * which leads back into fetch_row. The functions share one static XmlSqlRequest, so a request has
 * to finish before the next one is reset. Errors collect there in one element, whose presence
 * alone makes the request fail.
 */
#include <cstdarg>

#include "builtins/database/session.h"
#include "builtins/database/xml_sql.h"
#include "builtins/xml/arguments.h"
#include "builtins/xml/process_contexts.h"
#include "db/client/client.h"
#include "env/texts/error_texts.h"
#include "env/time/clock.h"
#include "text/encoding.h"
#include "util/strings.h"
#include "vm/objects/instance.h"
#include "vm/trace_lines.h"
#include "vm/values/access.h"
#include "xml/accessors.h"
#include "xml/pattern.h"
#include "xml/search.h"
#include "xml/tree.h"

namespace tarv::builtins::xml_sql {
namespace {

constexpr int32_t kCallerNotAllowed = -13;
constexpr size_t kMaxMessage = 2047;
constexpr size_t kMaxQueryText = 4095;
constexpr size_t kMaxConstructorAttribute = 255;
constexpr size_t kMaxCursorAttribute = 128;
constexpr int32_t kDefaultRows = 5000;
// The request's own rows are fetched at depth 0 and nested rows may reach depth 16; a constructor
// inside those is refused. A constructor that refers to itself thus ends in an error and not in
// endless recursion.
constexpr int kNestingLimit = 16;
constexpr int32_t kMostNestedRows = 99'999'999;

/// Only the objects of the tools may run requests.
bool is_allowed_caller(std::string_view object) {
    return object.size() >= 3 && object[1] == 't' && (object[2] == 't' || object[2] == 'm');
}

// Meaningful only straight after a failed fetch, as it reads the global qdm_errno. The fetch loops
// zero that before they start, so that an end left by an earlier cursor is not taken for theirs.
bool at_end_of_set() {
    return qdm_errno == E_QDM_END_OF_FILE || qdm_errno == E_QDM_NO_RECORD;
}

class RequestBinder final : public SqlBinder {
public:
    void report_error(int line, std::string_view text) override {
        xsReportError("Error on line %d: \"%.*s\"", line, static_cast<int>(text.size()), text.data());
    }
};

/// The paging state of a request, from its cursor element.
struct CursorRequest {
    xml_node* element = nullptr;
    int32_t position = 0;
    int32_t rows = kDefaultRows;
    int32_t id = 0;
    int32_t parameter_index = 0;
};

struct ParsedRequest {
    // run_passes and find_constructor hold references into this vector, so it must not grow once
    // parsing is done.
    std::vector<XSConstructor> constructors;  // the request's own first
    CursorRequest cursor;
};

/// A decimal number with an optional sign; 0 when there are no digits. Nothing for a text that is too long.
std::optional<int32_t> cursor_attribute(const CursorRequest& cursor, const char* name) {
    const std::optional<std::string_view> text = xmlGetAttributeValue(cursor.element, name);
    if (!text) return 0;
    if (!within_characters(*text, kMaxCursorAttribute, name)) return std::nullopt;
    return leading_long(*text);
}

// Tests the four values only after reading them all, so that each over-long one is reported.
// Values out of range are corrected, not refused: position "-5" becomes 0 and numRows "0" becomes
// 5000.
bool read_cursor_attributes(CursorRequest& cursor) {
    if (!cursor.element) return true;
    const auto position = cursor_attribute(cursor, "position");
    const auto rows = cursor_attribute(cursor, "numRows");
    const auto id = cursor_attribute(cursor, "id");
    const auto index = cursor_attribute(cursor, "parameterIndex");
    if (!position || !rows || !id || !index) return false;
    cursor.position = std::max(*position, 0);
    cursor.rows = *rows > 0 ? *rows : kDefaultRows;
    cursor.id = std::max(*id, 0);
    cursor.parameter_index = std::max(*index, 0);
    return true;
}

xml_node* first_child_named(const xml_node& parent, std::string_view name) {
    for (xml_node* child = parent.first_child; child; child = child->next) {
        if (child->is_named(name)) return child;
    }
    return nullptr;
}

// Deletes only the layouts made by xsDefaultLayout; the others are nodes of the request's own
// document and have to stay there.
void free_constructors(std::vector<XSConstructor>& constructors) {
    for (XSConstructor& constructor : constructors) {
        if (constructor.owns_layout) xmlDeleteList(XmlRange::only(constructor.layout), *xml_sql_cache().context);
    }
    constructors.clear();
}

// The record points into the element's tree, so the tree must outlive it. Making the default
// layout is the last step that can return nothing; a check added after it would have to delete
// that layout first.
std::optional<XSConstructor> parse_constructor(xml_node& element, xml_node** cursor) {
    XSConstructor made;
    if (!element.first_child) {
        xsReportError("constructor-tag is empty");
        return std::nullopt;
    }
    const std::optional<std::string_view> language = xmlGetAttributeValue(&element, "language");
    if (language && !within_characters(*language, kMaxConstructorAttribute, "language attribute")) return std::nullopt;
    // An absent attribute compares unequal too, so the language has to be stated.
    if (language != "TarvSQL") {
        xsReportError("Language TarvSQL not specified");
        return std::nullopt;
    }
    const std::string_view id = xmlGetAttributeValue(&element, "id").value_or("");
    if (!within_characters(id, kMaxConstructorAttribute, "id attribute")) return std::nullopt;
    made.id = id;

    xml_node* const query = first_child_named(element, "query");
    if (!query) {
        xsReportError("query-tag not specified");
        return std::nullopt;
    }
    const std::optional<std::string> text = xmlGetData(query);
    if (!text) {
        xsReportError("Data of query-tag not available");
        return std::nullopt;
    }
    if (!within_limit(*text, kMaxQueryText, "Data of query-tag")) return std::nullopt;
    made.query = normalised_query(*text);

    const xml_node* const layout = first_child_named(element, "layout");
    made.layout = layout ? layout->first_child : nullptr;
    if (!made.layout) {
        // A missing or empty layout element is replaced by a default one. The search relies on
        // normalised_query: "SELECT  a", a line break and "FROM ttx" have become "select a from
        // ttx", where the find gives 8 and the text from 14 on, "ttx", goes to xsDefaultLayout.
        const size_t from = made.query.find(" from ");
        if (from == std::string::npos) {
            xsReportError("Can't locate ' from ' in query '%s'", made.query.c_str());
            return std::nullopt;
        }
        made.layout = xsDefaultLayout(std::string_view(made.query).substr(from + 6));
        if (!made.layout) return std::nullopt;
        made.owns_layout = true;
    }
    made.metadata = first_child_named(element, "metadata") != nullptr;
    made.parameters = first_child_named(element, "parameters");
    // Looked for only when there is no parameters element. Its children are separate parameter
    // sets, which run_passes works through in turn.
    if (!made.parameters) made.parameter_list = first_child_named(element, "parameterlist");
    if (cursor) *cursor = first_child_named(element, "cursor");
    return made;
}

/// Parses a constructor element and chains its record after the others; false when it does not parse.
bool xsParseConstructor(xml_node& element, xml_node** cursor, std::vector<XSConstructor>& chain) {
    std::optional<XSConstructor> made;
    try {
        made = parse_constructor(element, cursor);
    } catch (const std::bad_alloc&) {
        xsReportError("Can't allocate string space");
        return false;
    }
    if (!made) return false;
    try {
        chain.push_back(std::move(*made));
    } catch (const std::bad_alloc&) {
        // The vector allocates before it moves the record in, so after a failed growth `made`
        // still owns its layout and it has to be deleted here.
        if (made->owns_layout) xmlDeleteList(XmlRange::only(made->layout), *xml_sql_cache().context);
        xsReportError("Can't allocate XSConstructor");
        return false;
    }
    return true;
}

/// The constructors nested below the request's own, in document order.
void parse_nested_constructors(xml_node& request, std::vector<XSConstructor>& constructors) {
    static const std::optional<XmlPattern> kNested = XmlPattern::xml_parse_pattern("?<constructor>");
    if (!request.first_child) return;
    kNested->xml_match_pattern({request.first_child, nullptr}, [&](xml_node& element) {
        // The result is not passed on, but a message reported on the way sets the request's error,
        // which stops the row loops and makes xsExecuteRequest return -1.
        xsParseConstructor(element, nullptr, constructors);
        return true;
    });
}

// The request's own constructor has to be chained before the nested ones, because run_passes takes
// the front record as the top one. The dataset is noted first, as the parent for the tuples.
bool xsParseRequest(xml_node& request, ParsedRequest& parsed) {
    XmlSqlRequest& state = xml_sql_request();
    state.dataset = xmlGetParent(&request);
    if (!state.dataset) {
        xsReportError("Can't locate dataset-tag");
        return false;
    }
    if (!request.is_named("constructor")) return false;
    if (!xsParseConstructor(request, &parsed.cursor.element, parsed.constructors)) return false;
    if (!parsed.constructors.front().owns_layout) parse_nested_constructors(request, parsed.constructors);
    return read_cursor_attributes(parsed.cursor);
}

/// The child with that number among all children; null when there is none.
xml_node* child_number(xml_node& parent, int32_t number) {
    xml_node* child = parent.first_child;
    for (int32_t i = 0; child && i < number; ++i) child = child->next;
    return child;
}

// The pointer is valid until xsRunConstructor frees the records. Records without an id cannot be
// referred to, and the first of two equal ids wins.
const XSConstructor* find_constructor(std::string_view id) {
    for (const XSConstructor& constructor : *xml_sql_request().constructors) {
        if (!constructor.id.empty() && constructor.id == id) return &constructor;
    }
    return nullptr;
}

/// The fetching cursor for as long as this lives.
class FetchingScope {
public:
    // Scopes nest like a stack: while cursor A handles a row, the scope of its nested cursor B
    // sets `fetching` to B, and leaving it by whichever return puts A back.
    explicit FetchingScope(XSCursor& cursor) : previous_(std::exchange(xml_sql_request().fetching, &cursor)) {}
    FetchingScope(const FetchingScope&) = delete;
    FetchingScope& operator=(const FetchingScope&) = delete;
    ~FetchingScope() { xml_sql_request().fetching = previous_; }

private:
    XSCursor* previous_;
};

void trace_query(const XSCursor& cursor) {
    java_trace("XML-SQL: Query to execute is: %s\n", cursor.query->text.c_str());
    java_trace("XML-SQL: Query executed in company: %d\n", cursor.company);
}

int xsFetchNestedCursors(XSCursor& cursor, int depth);

/// One row: -1 on failure, 0 at the end of the set, else 1.
int fetch_row(XSCursor& cursor, int depth) {
    XmlSqlRequest& request = xml_sql_request();
    request.new_row = true;
    if (sql_fetch(*cursor.query->statement) != 0) {
        if (at_end_of_set()) return 0;
        xsReportSqlError(cursor.query->statement.get());
        return -1;
    }
    if (cursor.has_constructors && xsFetchNestedCursors(cursor, depth) != 0) return -1;
    // Counted only after the nested rows have succeeded. Rows skipped by pass_over count too, so
    // this is the position in the set that write_back stores.
    ++cursor.rows_delivered;
    return 1;
}

// Moves forward without running nested cursors. Reaching the end here is an error, unlike in
// fetch_row, and `skipping` is lowered on each way out.
int pass_over(XSCursor& cursor, int32_t rows) {
    XmlSqlRequest& request = xml_sql_request();
    request.skipping = true;
    qdm_errno = 0;
    for (int32_t i = 0; i < rows; ++i) {
        if (sql_fetch(*cursor.query->statement) == 0) {
            ++cursor.rows_delivered;
            continue;
        }
        request.skipping = false;
        if (at_end_of_set()) {
            xsReportError("End Of Set encountered before cursor start location found");
            qdm_errno = 0;
        } else {
            xsReportSqlError(cursor.query->statement.get());
        }
        return -1;
    }
    request.skipping = false;
    return 0;
}

// Returns the number of rows, or -1. `at_end` is set only when a fetch runs into the end: with 3
// wanted and a set of exactly 3 it stays false, so the cursor is kept and the next request finds
// the end.
int xsFetchRows(XSCursor& cursor, int32_t wanted, int32_t pass, bool& at_end, int depth) {
    const FetchingScope fetching(cursor);
    XmlSqlRequest& request = xml_sql_request();
    if (pass > 0 && pass_over(cursor, pass) != 0) return -1;
    trace_query(cursor);
    int32_t fetched = 0;
    if (wanted <= 0) return 0;
    request.skipping = false;
    qdm_errno = 0;
    // An error recorded during a fetch that itself succeeds also ends the loop; the count so far
    // is returned, and xsExecuteRequest later sees the error.
    while (fetched < wanted && !request.error) {
        const int row = fetch_row(cursor, depth);
        if (row < 0) return -1;
        if (row == 0) {
            at_end = true;
            break;
        }
        ++fetched;
    }
    return fetched;
}

int fetch_nested_rows(XSCursor& nested, int depth) {
    const FetchingScope fetching(nested);
    XmlSqlRequest& request = xml_sql_request();
    trace_query(nested);
    request.skipping = false;
    qdm_errno = 0;
    for (int32_t rows = 0; rows < kMostNestedRows && !request.error; ++rows) {
        const int row = fetch_row(nested, depth + 1);
        if (row <= 0) return row;
    }
    return 0;
}

/// Executes the nested cursor of a constructor node again, or opens it.
XSCursor* bind_nested_cursor(XSLayout& node, const XSConstructor& constructor, XSCursor& cursor) {
    // The cursor opened for the first outer row stays in the layout node, so later rows only
    // execute it again with their own parameter values.
    if (node.nested) {
        return xsExecuteCursor(*node.nested, constructor.parameters, cursor.company) == 0 ? node.nested : nullptr;
    }
    XSCursor* const nested = xsOpenCursor(constructor.query, constructor.parameters, cursor.company, &cursor);
    if (!nested) return nullptr;
    std::optional<LayoutList> layout =
        xsBuildLayout(nested->query->attributes, constructor.layout, nested->has_constructors, &node);
    if (!layout) {
        xsCloseCursor(*nested);
        return nullptr;
    }
    nested->layout = std::move(*layout);
    node.nested = nested;
    return nested;
}

/// Walks the layout tree, each node before its children; `depth` is none when the nested cursors are only bound.
int walk_nested(LayoutList& list, XSCursor& cursor, std::optional<int> depth) {
    for (XSLayout& node : list) {
        if (node.has(kLayoutConstructor) && !node.reference.empty()) {
            const XSConstructor* const constructor = find_constructor(node.reference);
            if (!constructor) {
                xsReportError("Can't find constructor with href '%s'", node.reference.c_str());
                return -1;
            }
            // Tested before a cursor is opened or executed. Without a depth nothing is fetched and
            // the limit does not apply, as this walk does not enter the layout of a nested cursor.
            if (depth && *depth >= kNestingLimit) {
                xsReportError("Exceed nesting limit of %d", kNestingLimit);
                return -1;
            }
            XSCursor* const nested = bind_nested_cursor(node, *constructor, cursor);
            if (!nested) return -1;
            // Renewed on each walk, since a reused cursor would otherwise keep the element of an
            // earlier outer row.
            nested->tuple_parent = node.current;
            if (depth && fetch_nested_rows(*nested, *depth) < 0) return -1;
        }
        if (walk_nested(node.children, node.nested ? *node.nested : cursor, depth) != 0) return -1;
    }
    return 0;
}

int xsFetchNestedCursors(XSCursor& cursor, int depth) {
    return walk_nested(cursor.layout, cursor, depth);
}

// Stores what the next request needs to go on: after 20 rows of a new cursor with number 7 the
// element gets id "7" and position "20". An id the request brought along is left alone.
void write_back(const CursorRequest& request, const XSCursor& cursor, bool has_list, int32_t parameter_index) {
    if (!request.element) return;
    if (request.id == 0) xmlSetAttribute(request.element, "id", std::to_string(cursor.number));
    xmlSetAttribute(request.element, "position", std::to_string(cursor.rows_delivered));
    if (has_list) xmlSetAttribute(request.element, "parameterIndex", std::to_string(parameter_index));
}

// Without these attributes the same element reads as id 0 and position 0 when it is sent again.
// numRows is the sender's setting and stays.
void clear_cursor_element(const CursorRequest& request, bool has_list) {
    if (!request.element) return;
    xmlDeleteAttribute(request.element, "id");
    xmlDeleteAttribute(request.element, "position");
    if (has_list) xmlDeleteAttribute(request.element, "parameterIndex");
}

/// Cuts every name of the query at its first "(".
void cut_array_names(XSQuery& query) {
    for (XSAttribute& attribute : query.attributes) {
        if (const size_t open = attribute.name.find('('); open != std::string::npos) attribute.name.resize(open);
    }
}

// Fills one page of rows, if need be from several parameter sets. With 10 rows wanted and only 4
// in the first set, the second pass asks for 6 from the next; if it delivers them all, the cursor
// is parked and parameterIndex 1 is written back.
int run_passes(ParsedRequest& parsed, int16_t company) {
    XmlSqlRequest& request = xml_sql_request();
    const XSConstructor& top = parsed.constructors.front();
    CursorRequest& paging = parsed.cursor;
    xml_node* parameters = top.parameters;
    if (top.parameter_list) {
        parameters = child_number(*top.parameter_list, paging.parameter_index);
        if (!parameters) {
            xsReportError("ParameterIndex out of parameterList");
            return -1;
        }
    }

    XSCursor* cursor = nullptr;
    int32_t wanted = paging.rows;
    bool at_end = false, failed = false;
    for (bool first = true;; first = false) {
        if (first) {
            cursor = xsGetCursor(top.query, paging.id, parameters, top.layout, company, paging.position);
            failed = !cursor;
            if (!failed && top.metadata) xsAddMetaData(*cursor);
        } else {
            failed = xsExecuteCursor(*cursor, parameters, company) != 0;
        }
        if (failed) break;
        cut_array_names(*cursor->query);
        cursor->tuple_parent = request.dataset;
        // Reset in each pass, because only the end of the last set tried ends the request; an
        // earlier set running out is normal.
        at_end = false;
        // A resumed cursor may already stand at or near the position: position 25 with 20 rows
        // delivered passes over 5, and with 25 delivered it passes over none.
        const int32_t fetched = xsFetchRows(*cursor, wanted, paging.position - cursor->rows_delivered, at_end, 0);
        if (fetched < 0) {
            failed = true;
            break;
        }
        java_trace("XML-SQL: Retrieved %d number of rows\n", fetched);
        wanted -= fetched;
        if (wanted <= 0 || !top.parameter_list || !parameters->next) break;
        parameters = parameters->next;
        ++paging.parameter_index;
        paging.position = 0;
    }

    const bool has_list = top.parameter_list != nullptr;
    if (at_end || failed) {
        clear_cursor_element(paging, has_list);
        // `cursor` is null when the first pass could not get one. A failing close turns an
        // otherwise complete run into a failure.
        if (cursor && xsCloseCursor(*cursor) != 0) failed = true;
        return failed ? -1 : 0;
    }
    write_back(paging, *cursor, has_list, paging.parameter_index);
    if (cursor->has_constructors) xsCloseNestedCursors(cursor->layout);
    xsParkCursor(*cursor, parameters);
    return 0;
}

int xsRunConstructor(xml_node& node, int16_t company) {
    ParsedRequest parsed;
    XmlSqlRequest& request = xml_sql_request();
    // find_constructor reaches the records through this pointer. It refers to a local object, so
    // it has to be withdrawn before the function returns.
    request.constructors = &parsed.constructors;
    int result = xsParseRequest(node, parsed) ? run_passes(parsed, company) : -1;
    free_constructors(parsed.constructors);
    request.constructors = nullptr;
    return result;
}

/// On failure the rows go, from the first tuple on, and the error element follows the request.
void undo_request(xml_node& node) {
    XmlSqlRequest& request = xml_sql_request();
    if (xml_node* const tuple = xmlFindFirstMatch(request.dataset, "<dataset><tuple>")) delete_nodes({tuple, nullptr});
    // record_message builds the element without a parent; this move is what puts it into the
    // caller's document.
    if (request.error) xmlMoveList(XmlPlace::kAfter, XmlRange::only(request.error), &node);
}

int xsExecuteRequest(mir_process& process, xml_node& node, int16_t company) {
    if (!xml_sql_cache().initialised && xsInitCache() != 0) return -1;
    reset_request(process);
    if (!start_qdm_session(process)) return -1;
    const int result = xsRunConstructor(node, company);
    XmlSqlRequest& request = xml_sql_request();
    request.query = nullptr;
    request.parameters = nullptr;
    // Both are needed: a message can be recorded while the run still returns 0, and a request that
    // is not a constructor element gives -1 without a message.
    if (!request.error && result == 0) return 0;
    undo_request(node);
    return -1;
}

std::string statement_message(const SQLClassicHandle& statement) {
    const SqlError error = sql_get_error(statement);
    if (qdm_errno == 0 && error.number == 0 && error.text.empty()) return {};
    return formatted("qdm %d:%s; sql %d; \"%s\"", qdm_errno, qdm_errno_text(qdm_errno).c_str(), error.number,
                     error.text.c_str());
}

bool within(std::string_view text, size_t length, size_t limit, const char* what, const char* unit) {
    if (length <= limit) return true;
    xsReportError("%s is longer than %zu %s (%zu): '%.64s...'", what, limit, unit, length,
                  std::string(text.substr(0, 64)).c_str());
    return false;
}

// The first message creates the error element and later ones add an `elem` child to it, so two
// reports give one error with two texts. Without a context the message is dropped.
void record_message(std::string message) {
    XmlSqlRequest& request = xml_sql_request();
    if (message.size() > kMaxMessage) message.resize(kMaxMessage);
    if (message.empty()) message = "Undocumented error (can be a result of other errors)";
    if (!request.context) return;
    if (!request.error) {
        request.error = xmlNewElement("error", nullptr, *request.context);
        if (!request.error) return;
        xmlSetAttribute(request.error, "TYPE", "Enumeration");
    }
    xmlNewDataElement("elem", message, request.error, *request.context);
}

}  // namespace

std::string normalised_query(std::string_view text) {
    std::string out;
    bool quoted = false, blank_made = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Taken and cleared at each character, so it is true only directly after a blank; a run of
        // blanks writes one space.
        const bool was_blank = std::exchange(blank_made, false);
        if (is_tss_lead(c)) {
            // A character of the internal encoding is copied whole: its bytes may look like letters.
            out += text.substr(i, kTssMultibyteSize);
            // The loop itself adds the last step. A character cut off by the end of the text is
            // copied as far as it goes.
            i += kTssMultibyteSize - 1;
        } else if (c == '\'' || c == '"') {
            quoted = !quoted;
            out += c;
        } else if (quoted) {
            out += c;
        } else if (is_space(c)) {
            if (!was_blank) out += ' ';
            blank_made = true;
        } else {
            out += to_lower(c);
        }
    }
    return out;
}

XmlSqlRequest& xml_sql_request() {
    static XmlSqlRequest request;
    return request;
}

void reset_request(mir_process& process) {
    XmlSqlRequest& request = xml_sql_request();
    request = XmlSqlRequest{};
    request.context = &current_xml_context(process);
    request.call_time = al_time();
}

SqlBinder& request_binder() {
    static RequestBinder binder;
    return binder;
}

void xsReportError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string message = vformatted(format, arguments);
    va_end(arguments);
    record_message(std::move(message));
}

// Prefers the statement's own error and falls back to qdm_errno alone when the handle fails its
// check. With neither, the empty text becomes record_message's stock message.
void xsReportSqlError(const SQLClassicHandle* statement) {
    if (sql_check_handle(statement, request_binder())) {
        record_message(statement_message(*statement));
    } else if (qdm_errno != 0) {
        record_message(formatted("qdm %d:%s", qdm_errno, qdm_errno_text(qdm_errno).c_str()));
    } else {
        record_message({});
    }
}

bool within_limit(std::string_view text, size_t limit, const char* what) {
    return within(text, text.size(), limit, what, "bytes");
}

// A multibyte character counts once, so a text may have more bytes than the limit and still pass,
// unlike in within_limit.
bool within_characters(std::string_view text, size_t limit, const char* what) {
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); i += is_tss_lead(text[i]) ? kTssMultibyteSize : 1) ++characters;
    return within(text, characters, limit, what, "characters");
}

// Opens or executes the nested cursors of the layout but fetches no rows, since no depth is given.
int xsBindNestedCursors(XSCursor& cursor) {
    return walk_nested(cursor.layout, cursor, std::nullopt);
}

BuiltinResult xmlexecutesql(BuiltinCall& call) {
    // Tested before the arguments are read, so a refused caller gets -13 whatever it passed; a
    // missing node and a failed request both give -1.
    if (!is_allowed_caller(call.process().cpu.instance->name())) return call.return_long(kCallerNotAllowed);
    xml_node* const node = node_arg(call, 0);
    if (!node) return call.return_long(-1);
    return call.return_long(xsExecuteRequest(call.process(), *node, static_cast<int16_t>(call.long_arg(1))));
}

}  // namespace tarv::builtins::xml_sql
