// The database request protocol, for both ends. A request is a code byte and its fields; an answer is only its
// fields, for one request at most is outstanding on a connection. Integers are big-endian, texts end with a NUL, and
// blocks follow their length. Each message is a struct in one of the *_messages.h files, whose members are in wire
// order; a request names its code as `kType` and its answer as `Answer`.
#pragma once

#include <cstdint>
#include <vector>

#include "db/common/missing_dictionary.h"
#include "db/common/names.h"
#include "db/query/diagnostics.h"
#include "env/streams/stream.h"

namespace tarv {

enum dbc_request_type : uint8_t {
    ATT_SERVER = 0,
    DET_SERVER = 1,
    ATT_SESSION = 2,
    DET_SESSION = 3,
    EXE_TBL_CNTR = 4,
    EXE_DB_CNTR = 5,
    EXE_SESSION = 6,
    EXE_SYSTEM = 7,
    DD_INFO_TABLE = 8,
    PERMISSION = 9,
    SQL_MESSAGE = 10,
    EXE_UPDATE = 11,
    EXE_ROW_CNTR = 12,
    SEND_COMPNR = 13,
    AUDITCOLS = 14,
    ALTER_TABLE = 15,
    SQL_VIEW_MESSAGE = 17,
    EXE_BLOB = 18,
};
inline constexpr int kRequestTypeCount = 19;

/// Writes a message's fields, without flushing. A text or a list that is longer than its field allows is the caller's
/// fault: texts are cut, and nothing is written that the reader would refuse for its length. The fields of the
/// messages that are traced go to `trace`.
template <typename Message>
void encode(al_stream& out, const Message& message, const WireTrace& trace = kQpWireTrace);

/// Reads a message's fields over `message`, whose buffers are reused. False when the stream ends or fails, or when a
/// field is out of bounds; the stream is then out of step, and of no further use.
template <typename Message>
[[nodiscard]] bool decode(al_stream& in, Message& message, const WireTrace& trace = kQpWireTrace);

/// The client's side of a request. The driver reads the code byte itself, and then calls `decode`.
template <typename Request>
void encode_request(al_stream& out, const Request& request) {
    sputc(Request::kType, out);
    encode(out, request);
}

/// The answer to most requests.
struct PlainAnswer {
    int32_t retval = 0;  // 0, or the error number
};

}  // namespace tarv
