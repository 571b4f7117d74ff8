// Any bytes as the packets of SQL_MESSAGE requests, run one after the other by one SQL agent for a driver that knows
// two tables and has one session: the statements that one request prepares are there for the next. The first byte
// tells how many requests the rest is cut into; after the last the agent lets go of everything, as it does when the
// server detaches, so that what an input leaves behind can be told from what it leaks. The driver has no database
// behind it: a native fetch is refused when its statement would be made, as a database refuses what it cannot run.

#include <algorithm>
#include <memory>

#include "driver/agent/native_statement.h"
#include "driver/agent/server.h"
#include "driver/support/attached_driver.h"
#include "driver/support/descriptions.h"
#include "env/log/log.h"
#include "sql/base/exceptions.h"
#include "support/environment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    using namespace tarv::driver;
    using namespace tarv::driver::test;
    if (size == 0 || size > 65536) return 0;
    static const tarv::test::Environment environment;
    static SQLNetAgentServer& agent = *new SQLNetAgentServer();
    // Never detached: the session and the dictionaries stay from one input to the next.
    static const AttachedDriver& attached = *[] {
        const QuietLog quiet;
        auto* driver = new AttachedDriver();
        dbs_get_server().sql_agent = &agent;
        sql_nat_set_statement_maker([](dbs_session&) -> std::unique_ptr<SQLRSNatStmt> {
            throw SQLExUnsupported("no native statements without a database");
        });
        // tccom001 (key, name, credit) and tdord001 (key, cust, qty, sizes[2]) of company 100, as the seeds have them.
        driver->send(describe("tccom001", {{"key", QDM_LONG}, {"name", QDM_STRING, 6}, {"credit", QDM_DOUBLE}}));
        driver->send(describe(
            "tdord001",
            {{"key", QDM_LONG}, {"cust", QDM_LONG}, {"qty", QDM_SHORT}, {"sizes", QDM_LONG, 0, kColumnArray, 2}}));
        return driver;
    }();
    const QuietLog quiet;
    const size_t requests = 1 + data[0] % 4;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t piece = (rest.size() + requests - 1) / requests;
    for (size_t start = 0; start < rest.size(); start += piece) {
        std::string packets(rest.substr(start, std::min(piece, rest.size() - start)));
        agent.handle_packets(packets);
    }
    agent.release_server();
    attached.layer->take_calls();
    return 0;
}
