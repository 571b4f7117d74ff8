/*
 * Writes a column's description to the SQL logger as one bracketed text, if any trace flag is set.
 */
#include "sql/wire/column_descriptor.h"

#include "sql/base/logger.h"

namespace tarv {

void ColumnDescriptor::Print() const {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "ColumnDescriptor("
        << "\"" << name << "\"," << sql_quarl_type_name(type);
    if (multibyte) log << "(MB)";
    if (length_kind == kLengthFixedAtExec) log << "(Exec fixed)";
    if (length_kind == kLengthVariable) log << "(VAR)";
    log << ",length=" << length << ",depth=" << depth;
    // kColumnMaybeNullable prints no mark either, so its output looks like that of a column that
    // is not nullable.
    if (nullable == kColumnNullable) log << ",nullable";
    log << ")";
}

}  // namespace tarv
