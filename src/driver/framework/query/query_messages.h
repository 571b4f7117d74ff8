#pragma once

#include <cstdint>
#include <optional>

// The query processor's ends of SQL_VIEW_MESSAGE, and what the server needs of it besides.

namespace tarv {
class al_stream;
}

namespace tarv::driver {

struct qps_query;

struct qps_reply {
    qps_query* query = nullptr;  // whose state is to be told; none when the request only breaks and closes
};

/// Reads and carries out one request. A `query_id` of 0 makes a query and receives its id.
/// Nothing when the id names no query: the conversation is then over.
std::optional<qps_reply> qs_read_token(al_stream& in, int32_t& query_id, int32_t session_id);

/// False when the conversation is over after this reply: the request or the reply was cut short.
bool qs_write_reply(al_stream& out, qps_reply reply);

/// The query of that id, or null. The id 0 makes one, which lasts until `qs_free_query` or until its session closes,
/// and receives its id.
qps_query* get_qps_top(int32_t& id, int32_t session_id);

/// Closes and frees a query, and takes it out of the id table and out of its session's `query_ids`.
void qs_free_query(int32_t query_id);

}  // namespace tarv::driver
