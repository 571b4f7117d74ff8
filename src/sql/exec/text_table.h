// The lookup of multi-language texts: the texts of the application lie in the table "tttxt010", one text as one or
// more rows per text number, language and company, numbered by a sequence column.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "sql/wire/parameter.h"

namespace tarv {

class SQLRowSource;
class SQLValueStore;

/// The name of the text table.
inline constexpr std::string_view kTextTableName = "tttxt010";

/// What the runtime and the driver each give the text lookup: the table's columns and its fetch leaf.
class SQLTextQuerySource {
public:
    virtual ~SQLTextQuerySource() = default;

    /// The position of the column of exactly that name among the text table's columns; -1 when it has none. An
    /// exception of the SQLException family when the table's schema cannot be had.
    virtual int32_t FindColumn(std::string_view name) = 0;
    /// A new leaf, owned by the caller, that reads the text table of the company, its columns in schema order.
    virtual std::unique_ptr<SQLRowSource> CreateFetch(int32_t compnr) = 0;
};

/// One prepared query over the text table, "the sequence numbers and texts of one text number in one language,
/// ordered by sequence", executed anew with new parameter values for every text asked for. The query is built for
/// one company at a time and rebuilt when another is asked for; it is attached to one session at a time and
/// re-attached when another asks. Used by one thread at a time.
class SQLTextTable {
public:
    /// The source must outlive the lookup.
    explicit SQLTextTable(SQLTextQuerySource& source);
    ~SQLTextTable();
    SQLTextTable(const SQLTextTable&) = delete;
    SQLTextTable& operator=(const SQLTextTable&) = delete;

    /// The runtime's process-wide lookup over the source that `sql_set_text_query_source` installed, made on the
    /// first call. Without a source, the SQLException "Text table lookup not available" (QP999).
    static SQLTextTable& Instance();
    /// Deletes the process-wide lookup; the next Instance makes a new one.
    static void DeleteInstance();
    /// Closes the process-wide lookup's query when it is attached. A lookup that was never made is not made for it.
    static void CloseInstance();

    /// Puts the text of the number in the language and company, its rows' pieces joined in sequence order and the
    /// blanks at the end of the whole removed, into `result` as a STRING; without rows sets only its null flag, so
    /// that its type and contents stay. Errors of building or running the query pass on; a failed build leaves no
    /// query, so that the next call builds again.
    void GetText(int32_t text_number, char language, int32_t compnr, int32_t session, SQLValueStore& result);
    /// Closes the query when it is attached to a session, which it then no longer is.
    void Close();

    /// The company the query was built for; -1 before the first build.
    int32_t GetCompany() const { return company; }
    int32_t GetAttachedSession() const { return attachedSession; }
    bool IsBuilt() const { return rowSource != nullptr; }

private:
    void Build(int32_t compnr);
    void FindColumns();
    void Discard();

    SQLTextQuerySource& source;
    std::unique_ptr<SQLRowSource> rowSource;
    int32_t company = -1;
    int32_t attachedSession = 0;
    SQLParameter textNumberParameter;
    SQLParameter languageParameter;
    SQLValueStore* textValue = nullptr;
    int32_t textColumn = -1;
    int32_t languageColumn = -1;
    int32_t sequenceColumn = -1;
    int32_t pieceColumn = -1;
};

/// Installs the source of the runtime's process-wide lookup, which is not owned; null removes it. The lookup made
/// over an earlier source is deleted.
void sql_set_text_query_source(SQLTextQuerySource* source);

}  // namespace tarv
