#include "db/statement/statement.h"

namespace tarv {

const char* qp_stmt_name(SqlStatementType type) {
    switch (type) {
        case SqlStatementType::kSelect: return "select";
        case SqlStatementType::kUpdate: return "update";
        case SqlStatementType::kDelete: return "delete";
        default: return "unknown sql statement";
    }
}

}  // namespace tarv
