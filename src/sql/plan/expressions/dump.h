// How plan expressions write themselves into the SQL trace.
#pragma once

#include "sql/base/logger.h"

namespace tarv {

/// The process-wide SQL logger while its trace flags are set, else null. An expression writes nothing of its own
/// while the trace is off, but a composite one still asks its operands to dump.
inline SQLLogger* sql_dump_log() {
    SQLLogger& log = SQLLogger::Instance();
    return log.GetFlags() != 0 ? &log : nullptr;
}

}  // namespace tarv
