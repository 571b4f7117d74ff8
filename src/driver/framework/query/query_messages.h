#pragma once

#include <cstdint>

// The query processor's ends of SQL_VIEW_MESSAGE, and what the server needs of it besides.

namespace tarv {
class al_stream;
}

namespace tarv::driver {

/// Reads and carries out the sub-messages of one request. A `query_id` of 0 makes a query and receives its id.
/// False when the request could not be read to its end: the conversation is then over.
bool qs_read_token(al_stream& in, int32_t& query_id, int32_t session_id);

/// Writes the reply to the request that was read last.
void qs_write_reply(al_stream& out);

/// Closes and frees a query, and takes it out of the id table and out of its session's `query_ids`.
void qs_free_query(int32_t query_id);

}  // namespace tarv::driver
