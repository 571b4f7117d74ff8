// Any bytes as the bodies of SQL_VIEW_MESSAGE, one after the other, for one view of a session that knows two tables:
// the first body makes the view, and the others go to the id that its answer gave.

#include "driver/framework/server/dispatch.h"
#include "driver/support/attached_driver.h"
#include "driver/support/descriptions.h"
#include "env/log/log.h"
#include "support/environment.h"

namespace tarv::driver::test {
namespace {

/// The tables of the seeds: tccom001 (key, name, credit) and tdord001 (key, cust, qty, sizes[2]) of company 100.
void load_tables(const AttachedDriver& driver) {
    driver.send(describe("tccom001", {{"key", QDM_LONG}, {"name", QDM_STRING, 6}, {"credit", QDM_DOUBLE}}));
    driver.send(
        describe("tdord001",
                 {{"key", QDM_LONG}, {"cust", QDM_LONG}, {"qty", QDM_SHORT}, {"sizes", QDM_LONG, 0, kColumnArray, 2}}));
}

}  // namespace
}  // namespace tarv::driver::test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    using namespace tarv::driver::test;
    static const tarv::test::Environment environment;
    const AttachedDriver attached;
    const QuietLog quiet;
    load_tables(attached);
    driver::test::trace_everything();
    int32_t view_id = 0;
    for (size_t done = 0; done < size;) {
        const std::string head = request_bytes(SqlViewRequest{view_id, attached.s_id});
        std::string request = head + std::string(data + done, data + size);
        const StreamPtr in = smemopen_fixed(request, "r");
        const StreamPtr out = smemopen("w");
        const bool goes_on = driver::dbs_dispatch_request(*in, *out);
        done += static_cast<size_t>(stell(*in)) - head.size();
        if (!goes_on) break;
        std::string answer(*smem_contents(*out));
        SqlViewAnswer answer_head;
        if (!decode(*smemopen_fixed(answer, "r"), answer_head)) std::abort();
        view_id = answer_head.view_id;
    }
    return 0;
}
