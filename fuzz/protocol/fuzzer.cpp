// The input is read as every message in turn. What is accepted must be written in a form that is accepted again, and
// that then no longer changes.
#include "db/protocol/server_messages.h"
#include "db/protocol/table_description.h"
#include "db/protocol/table_messages.h"
#include "env/streams/memory_stream.h"

namespace tarv {
namespace {

// Decodes the input as one message type after another and encodes again whatever was accepted.
// rewritten does one such pass, check compares two passes, and check_both_ways applies check to
// each request and its Answer type. Each type starts from the same unchanged wire text, so a
// refusal by one does not affect the next.
template <typename Message>
std::optional<std::string> rewritten(std::string wire, Message message) {
    if (!decode(*smemopen_fixed(wire, "r"), message)) return std::nullopt;
    const StreamPtr out = smemopen("w");
    encode(*out, message);
    return std::string(smem_contents(*out).value());
}

template <typename Message>
void check(const std::string& wire, const Message& blank = {}) {
    const std::optional<std::string> once = rewritten(wire, blank);
    // The input itself may differ from its first rewriting, but the second must equal the first. A
    // refusal of the rewritten text gives nullopt, which also differs from once and aborts.
    if (once && rewritten(*once, blank) != once) std::abort();
}

template <typename... Requests>
void check_both_ways(const std::string& wire) {
    ((check<Requests>(wire), check<typename Requests::Answer>(wire)), ...);
}

}  // namespace
}  // namespace tarv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    const std::string wire(reinterpret_cast<const char*>(data), size);
    check_both_ways<AttServerRequest, AttSessionRequest, DetSessionRequest, ExeSessionRequest, ExeSystemRequest,
                    PermissionRequest, SendCompnrRequest, AuditColsRequest, SqlMessage, SqlViewRequest,
                    DdInfoTableRequest, ExeTblCntrRequest, ExeDbCntrRequest, ExeRowCntrRequest, ExeUpdateRequest,
                    AlterTableRequest, ExeBlobRequest>(wire);
    check<UpdateTable>(wire);
    // These two start from a blank with its first field already set, where check would otherwise
    // use an empty one; both decoding passes get the same blank.
    check(wire, ExeDbCntrAnswer{D_COMMIT, 0, {}, {}});
    check(wire, ExeBlobAnswer{kBlobRead, 0, false, 0, {}});
    return 0;
}
