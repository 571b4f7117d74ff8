// Any bytes as the packets of an SQL_MESSAGE, run by one SQL agent whose statements live from input to input, for a
// driver that knows two tables and has one session.

#include <cstdlib>
#include <memory>

#include "driver/agent/server.h"
#include "driver/support/attached_driver.h"
#include "driver/support/descriptions.h"
#include "env/log.h"
#include "support/environment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    using namespace tarv::driver;
    using namespace tarv::driver::test;
    if (size > 65536) return 0;
    static const tarv::test::Environment environment;
    // The statements stay from one input to the next, as they do between the requests of a driver; a table grown
    // large starts afresh.
    // Not destroyed with the other statics: statements that go then would trace through a logger gone.
    static auto& agent = *new std::unique_ptr<SQLNetAgentServer>(std::make_unique<SQLNetAgentServer>());
    // Never detached: the session and the dictionaries stay, as the statements do.
    static const AttachedDriver& attached = *[] {
        const QuietLog quiet;
        auto* driver = new AttachedDriver();
        dbs_get_server().sql_agent = agent.get();
        // tccom001 (key, name, credit) and tdord001 (key, cust, qty, sizes[2]) of company 100, as the seeds have them.
        driver->send(describe("tccom001", {{"key", QDM_LONG}, {"name", QDM_STRING, 6}, {"credit", QDM_DOUBLE}}));
        driver->send(describe(
            "tdord001",
            {{"key", QDM_LONG}, {"cust", QDM_LONG}, {"qty", QDM_SHORT}, {"sizes", QDM_LONG, 0, kColumnArray, 2}}));
        return driver;
    }();
    const QuietLog quiet;
    if (agent->StatementCount() > 64) {
        agent = std::make_unique<SQLNetAgentServer>();
        dbs_get_server().sql_agent = agent.get();
    }
    std::string packets(reinterpret_cast<const char*>(data), size);
    agent->handle_packets(packets);
    // The statements go at exit before the logger that they trace through, which exists by now.
    static const bool cleaned_at_exit = std::atexit([] { agent.reset(); }) == 0;
    (void)cleaned_at_exit;
    attached.layer->take_calls();
    return 0;
}
