#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/export.h"
#include "standins/postgres/rows.h"
#include "standins/postgres/tokens.h"

namespace tarv::db2cli {

/// A statement of the instance's catalog, which the administrative interface reads back.
struct CatalogStatement {
    std::string sql;
    std::vector<postgres::Parameter> parameters;
};

/// CREATE TABLESPACE with its containers, and ALTER BUFFERPOOL with its size, as the rows of the database whose schema
/// is `schema`. Nothing for a statement of another form.
TARV_EXPORT std::optional<CatalogStatement> catalog_statement(std::span<const postgres::Token> tokens,
                                                              const std::string& schema);

}  // namespace tarv::db2cli
