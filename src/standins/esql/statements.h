#pragma once

// What the calls on connections, statements and cursors do. Each returns the SQLCODE, after setting the status.

#include "standins/esql/runtime.h"

namespace tarv::esqllib {

int32_t connect(const std::string& database, const std::string& connection, const std::string& user,
                const std::string& password);
int32_t disconnect(std::string_view connection);
int32_t set_connection(std::string_view connection);

int32_t prepare(std::string_view name, std::string_view text);
esql::Named* locate(std::string_view name, int32_t usage);
int32_t declare(Cursor& cursor, Statement& statement, int32_t options);
int32_t open(Cursor& cursor, const esql::Descriptor* parameters);
int32_t describe(Statement& statement, esql::Descriptor** columns);
int32_t fetch(Cursor& cursor, const esql::Descriptor& row);
int32_t execute(Statement& statement, const esql::Descriptor* parameters);
int32_t execute_immediate(std::string_view text);
int32_t put(Cursor& cursor, const esql::Descriptor* row);
int32_t flush(Cursor& cursor);
int32_t close(Cursor& cursor);
int32_t free(esql::Named& named);

int32_t begin_work();
int32_t commit_work();
int32_t rollback_work();

/// Ends the transaction that a statement outside BEGIN WORK began, in a database that is not ANSI.
void commit_alone(Session& session);
/// Unlinks objects made for a statement that failed.
void unlink_objects(Session& session, std::span<const uint32_t> objects);

}  // namespace tarv::esqllib
