// The parts of the view request's codec that are shared between its files. Each writer stands beside its reader.
#pragma once

#include "db/query/view_statement.h"
#include "db/query/wire_items.h"

namespace tarv {

/// Stands for kString before the bytes of a raw value that holds a zero, which would end a text.
inline constexpr QpCode kQpCountedBytes{167};

/// Fails the reader, and says why in the trace.
void reject(ItemReader& in, const char* reason);

void write_table_name(ItemWriter& out, const TableName& name);
TableName read_table_name(ItemReader& in);

/// A value with its token.
void write_value(ItemWriter& out, const qp_value& value);
/// The value behind its token.
ViewValue read_value(ItemReader& in, QpCode token);
/// The same into `value`, whose text keeps its room.
void read_value(ItemReader& in, QpCode token, ViewValue& value);

void qp_dbv_put_hints(ItemWriter& out, const ViewHints& hints, size_t table_count);
ViewHints qs_read_hints(ItemReader& in, size_t table_count);

/// The description behind the statement's token, up to and including DBV_END_QUERY.
void qp_dbv_send_statement(ItemWriter& out, const ViewStatement& statement);
ViewStatement read_statement(ItemReader& in);

}  // namespace tarv
