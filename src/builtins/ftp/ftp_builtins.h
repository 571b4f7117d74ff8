#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

/// FTP sessions of 4GL processes: connect, log on, commands and transfers ("ftp.").
BuiltinFamily ftp_builtins();

}  // namespace tarv::builtins
