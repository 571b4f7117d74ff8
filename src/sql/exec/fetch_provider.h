// Where the table leaves of an execution tree come from.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace tarv {

class SQLRowSource;
struct SQLIndexHint;

/// What a statement tells the maker of its leaves beside the table.
struct SQLFetchOrigin {
    /// The database client's transaction that the statement runs in.
    int32_t session_id = 0;
    /// ANSI parse mode: a driver that runs the leaf in-process is asked for a native fetch.
    bool native = false;
    /// False when the statement forbids fetches that an in-process driver makes.
    bool combo_allowed = true;
};

/// Makes the leaf that reads one table's rows. The runtime plugs in the fetches through the SQL agent and the
/// in-process drivers; tests plug in rows held in memory. While nothing is plugged in, a plan cannot become an
/// execution tree.
class SQLFetchProvider {
public:
    virtual ~SQLFetchProvider() = default;

    /// A new leaf, owned by the caller, that reads the rows of `table` stored under the physical company number
    /// `compnr`, with the index hint when one is given (the leaf keeps its own copy). Its columns are the table's
    /// in schema order. An unknown table or company is an exception of the SQLException family.
    virtual std::unique_ptr<SQLRowSource> CreateFetch(std::string_view table, int32_t compnr,
                                                      const SQLIndexHint* hint) = 0;
    /// The same for a statement: what the table node calls. Makers that need nothing of the statement leave it.
    virtual std::unique_ptr<SQLRowSource> CreateFetch(std::string_view table, int32_t compnr, const SQLIndexHint* hint,
                                                      const SQLFetchOrigin& origin) {
        (void)origin;
        return CreateFetch(table, compnr, hint);
    }
};

}  // namespace tarv
