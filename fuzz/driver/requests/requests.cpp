// Any bytes as the requests of a client that has attached and opened a session.

#include "driver/framework/server/dispatch.h"
#include "driver/support/attached_driver.h"
#include "env/log/log.h"
#include "support/environment.h"

namespace {

/// These two may end the process or change its environment, as they are meant to.
bool is_left_out(int code) {
    return code == tarv::ATT_SERVER || code == tarv::EXE_SYSTEM;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    static const test::Environment environment;
    const driver::test::AttachedDriver attached;
    const QuietLog quiet;
    driver::test::trace_everything();
    std::string requests(data, data + size);
    const StreamPtr in = smemopen_fixed(requests, "r");
    const StreamPtr out = smemopen("w");
    const auto next_is_served = [&] {
        const auto position = static_cast<size_t>(stell(*in));
        return position < size && !is_left_out(data[position]);
    };
    while (next_is_served() && driver::dbs_dispatch_request(*in, *out)) continue;
    return 0;
}
