// Every answer that the login daemon gives a client, in the form of the request's protocol.
#pragma once

#include <cstdint>

#include "programs/valmord/request.h"

namespace tarv {

/// Formats a text of at most 2046 characters (none when `format` is null) and sends it in the protocol's form;
/// before the dispatch, and for a protocol without replies, nothing is sent. 0, or -1 after logging a failed send.
[[gnu::format(printf, 3, 4)]] int logind_reply_status(logind_request& request, int16_t status, const char* format, ...);
/// The same with status 7.
[[gnu::format(printf, 2, 3)]] int logind_reply(logind_request& request, const char* format, ...);

}  // namespace tarv
