// The whole-table query of the table tools: "select * from <table>" through the SQL engine, with each fetched row
// landing in the caller's buffer in the dictionary's row layout.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "db/client/client.h"

namespace tarv {

class TableQuery {
public:
    /// Parses the query for the table in the transaction; `order` follows the table name, such as
    /// "order by _index1". Null with `qdm_errno` set.
    static std::unique_ptr<TableQuery> qdm_table_query_open(const qpd_table& table, Row row, int32_t trans_id,
                                                            std::string_view order = {});
    ~TableQuery();

    int qdm_table_query_exec(Compnr compnr);
    /// The next row into the buffer; at the end -1 with `qdm_errno` E_QDM_END_OF_FILE, also where the engine said
    /// 0 or E_QDM_NO_RECORD.
    int qdm_table_query_fetch();
    /// The result of closing the statement. Only the destructor may follow.
    int qdm_table_query_close();

    class Receiver;

private:
    TableQuery(std::unique_ptr<Receiver> receiver, std::unique_ptr<ClientStatement> statement);

    std::unique_ptr<Receiver> receiver_;
    std::unique_ptr<ClientStatement> statement_;
};

/// The text of the query, with its hints.
std::string qdm_table_query_text(std::string_view table, std::string_view order);

}  // namespace tarv
