// The life of a statement in the classic query processor. Operations return 0, or -1 with the reason in `qdm_errno`.
// Each begins by clearing the statement's error number and text.
#pragma once

#include <memory>
#include <string_view>

#include "db/classic/sql_id.h"

namespace tarv::classic {

enum ParseMode : uint32_t { kParseSilent = 0x1, kParseWhereUsed = 0x2 };

/// Null with `qdm_errno` set.
std::unique_ptr<SqlId> SqlParse(std::string_view text, int32_t trans_id, uint32_t mode, SqlBinder& binder);

/// None of these minds a name that the statement does not use.
int SqlBind(SqlId& query, std::string_view name, const SqlInput& value);
int SqlBindRaw(SqlId& query, std::string_view name, std::string_view bytes);
/// As these, for the variable named by the number, which is found without its name where the parse numbered it.
int SqlBindAt(SqlId& query, int number, const SqlInput& value);
int SqlBindRawAt(SqlId& query, int number, std::string_view bytes);
int SqlSelectBind(SqlId& query, std::string_view name, const std::shared_ptr<SqlVariable>& variable);

int SqlSetRdsFull(SqlId& query, int32_t rows);
int SqlSetTimeOut(SqlId& query, int32_t seconds);

/// A negative company is none given: the tables are bound for the default company, while a driver that was
/// told a company keeps it.
int SqlExec(SqlId& query, Compnr compnr);
int SqlFetch(SqlId& query);
int SqlBreak(SqlId& query);

/// Does nothing unless the query has WITH RETRY and a row has been fetched since it was executed or retried.
int SqlSaveRpoint(SqlId& query);
int SqlRetry(SqlId& query);

/// Traces the error number and text, and leaves them as they are.
void SqlGetError(const SqlId& query);

int SqlClose(std::unique_ptr<SqlId> query);

}  // namespace tarv::classic
