// Server specifications, such as "db2(DB=main)|spare!db2&oracle+:Y": '&' begins another copy of the table, '|' another
// way to the same copy, '+' marks the copy to read, and what follows ':' asks for an audit server.
#pragma once

#include <string_view>
#include <vector>

#include "db/client/tabledef.h"

namespace tarv {

using ServerAlternatives = std::vector<const qpd_server*>;

/// The slots, none of them empty. `host` is where the text came from; empty for this machine.
std::vector<ServerAlternatives> parse_server_specification(std::string_view text, std::string_view host);

/// The slot of the audit server on a host; empty while auditing is switched off.
tabledef_slot audit_server_slot(std::string_view host);

/// For a host whose table definitions cannot be read.
void mark_unreadable(const qpd_server& host);

/// Lists all server records on standard error.
void qpd_print_servers();

}  // namespace tarv
