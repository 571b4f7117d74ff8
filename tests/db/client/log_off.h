#pragma once

#include <utility>

#include "db/client/logon.h"
#include "db/client/state.h"

namespace tarv::test {

/// Logs off and leaves the client as a program finds it when it starts. `qdm_logoff` keeps the logged-on flag for
/// the rest of the program, so a case that follows another in the same process would be refused its logon; what
/// the program installed for good (its host and its observers) stays. The statement factory goes, as a case may
/// have installed one of its own that ends with it; `sql_init` installs the engine's again.
inline void log_off_for_good() {
    qdm_logoff();
    ClientState& client = client_state();
    ClientState fresh;
    fresh.host = client.host;
    fresh.observers = std::move(client.observers);
    client = std::move(fresh);
}

}  // namespace tarv::test
