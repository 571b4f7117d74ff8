// Where the table leaves of an execution tree come from.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace tarv {

class SQLRowSource;
struct SQLIndexHint;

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
};

}  // namespace tarv
