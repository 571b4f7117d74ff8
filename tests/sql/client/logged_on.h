// A client logged on over the sample dictionary, whose table tccom002 another driver serves than the rest.
#pragma once

#include "db/client/log_off.h"
#include "db/client/logon.h"
#include "db/client/state.h"
#include "db/dictionary/fixture.h"
#include "sql/client/schema.h"

namespace tarv::test {

class LoggedOnClient : public DictionaryFixture {
protected:
    /// `resources` are lines added to the database resources before the logon.
    explicit LoggedOnClient(std::string_view resources = "") {
        if (!resources.empty()) {
            environment.write("lib/defaults/db_resource",
                              environment.read("lib/defaults/db_resource") + std::string(resources));
        }
        add_reference_counters(environment);
        sql_schema_cache_clear();
        environment.write("lib/tabledef6.2", "tccom002:*:db2(SIDE=b)\n*:*:db2\n");
        client_state().no_references = true;
        EXPECT_EQ(qdm_logon("test"), 0) << environment.logs();
    }
    ~LoggedOnClient() override {
        log_off_for_good();
        sql_schema_cache_clear();
    }
};

}  // namespace tarv::test
