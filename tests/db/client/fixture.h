#pragma once

#include "db/client/client.h"
#include "db/client/cursors.h"
#include "db/client/log_off.h"
#include "db/client/logon.h"
#include "db/client/transactions.h"
#include "db/dictionary/fixture.h"
#include "util/strings.h"

namespace tarv {

/// A client whose servers are scripted drivers.
class ClientFixture : public DictionaryFixture {
protected:
    ClientFixture() {
        const std::string driver = test::build_path("test/scripted_driver");
        environment.write("lib/ipc_info", "db2 p " + driver + "\naudit p " + driver + '\n');
    }

    ~ClientFixture() override { test::log_off_for_good(); }

    /// `exceptions` are table definitions that come before the one for all tables.
    void log_on(std::string_view servers, const std::string& exceptions = "") {
        environment.write("lib/tabledef6.2", exceptions + "*:*:" + std::string(servers) + '\n');
        ASSERT_EQ(qdm_logon("test"), 0) << environment.logs();
    }

    static dbc_transaction& start(std::string_view name = "main") {
        return *c_find_transaction(qdm_start_session(name));
    }

    /// Null with the reason in `qdm_errno`, as the front door tells it.
    static dbc_cursor* open(dbc_transaction& transaction, std::string_view table = "tccom001") {
        const DbResult<dbc_cursor*> cursor = qdm_open_internal(*qpd_get_table(table), 100, transaction);
        if (cursor) return *cursor;
        qdm_errno = cursor.error();
        return nullptr;
    }

    /// What the drivers were asked since the last call, separated by semicolons.
    std::string requests() {
        const std::string lines = environment.read("tmp/requests");
        environment.write("tmp/requests", "");
        return join(split_lines(lines), "; ");
    }
};

}  // namespace tarv
