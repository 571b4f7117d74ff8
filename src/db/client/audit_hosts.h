#pragma once

#include <optional>
#include <string>

#include "db/common/names.h"

namespace tarv {

/// The host of a company's audit server by lib/audit_hosts, whose lines read "100,200:host" or "*:host". Empty for
/// this machine; nothing when the file is faulty, which is logged.
std::optional<std::string> qpd_audit_host(Compnr compnr);

}  // namespace tarv
