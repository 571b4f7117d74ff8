#include "sql/exec/conditions/condition_trace.h"

#include "sql/base/logger.h"

namespace tarv {

bool trace_on() {
    return SQLLogger::Instance().GetFlags() != 0;
}

void trace_open(std::string_view name) {
    if (trace_on()) SQLLogger::Instance() << name << sql_endl << sql_indent;
}

void trace_close() {
    if (trace_on()) SQLLogger::Instance() << sql_unindent << ")" << sql_endl;
}

}  // namespace tarv
