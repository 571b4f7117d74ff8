// The work of work.src as a C program would do it: prepared statements, binary values, one statement at a time.
// Each function gives the same result as the program.
#pragma once

#include "support/postgres/direct_connection.h"

namespace tarv::test {

using DirectWork = int64_t(const DirectConnection& database, int32_t items);

DirectWork insert_items, read_by_key, scan_items, scan_by_name, read_and_write, join_suppliers;

/// The queries of queries.src: a tenth of the items read by key; ten times a range of items and the items grouped
/// by supplier.
DirectWork read_share_by_key, scan_range, group_by_supplier;
/// Every item once, in no order.
DirectWork scan_all;
/// The items grouped by supplier once; and joined with their suppliers and grouped by them, each group adding the
/// supplier's rating and the product of its count and its stock.
DirectWork group_once, group_joined;

/// Leaves all suppliers, and the first `items` items, in tables that are as good as new.
void fill_tables(const DirectConnection& database, int32_t items);

/// The same for the tables that the SQL Server driver keeps, in the schema of its database, with their texts in
/// variable-length columns as the driver stores them: without trailing blanks, in the ODBC stand-in's stored form.
/// A text in another form is not the value of the parameter that reads on behind it, so every set would be read anew.
void fill_sqlserver_tables(const DirectConnection& database, int32_t items);
/// The same in the Informix database's schema.
void fill_informix_tables(const DirectConnection& database, int32_t items);

/// The same for the tables that the Oracle driver keeps in the database "oracle", in CHAR columns.
void fill_oracle_tables(const DirectConnection& database, int32_t items);

}  // namespace tarv::test
