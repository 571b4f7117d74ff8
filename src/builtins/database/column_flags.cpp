/*
 * Derives a symbol's flags from a column's type, and for a table field adds DD_NAME, the mark by
 * which brp.field tells such fields from other variables.
 */
#include "builtins/database/column_flags.h"

#include "text/locale.h"
#include "text/store_mode.h"
#include "vm/values/symbol.h"

namespace tarv::builtins {

uint32_t sql_type_symbol_flags(ColumnType type) {
    if (is_integer_type(type)) return sym::LONG;
    if (is_real_type(type)) return sym::DOUBLE;
    switch (type) {
        case QDM_STRING:
        case QDM_RAW:
        case QDM_BLOB: return sym::STRING;
        case QDM_MBSTRING: return is_latin1_locale() ? sym::STRING : sym::STRING | sym::TSS_STRING;
        case QDM_COMBINED: return sym::COMBINED;
        default: return 0;
    }
}

uint32_t column_symbol_flags(ColumnType type, uint16_t column_flags, bool equal_lengths) {
    uint32_t flags = sql_type_symbol_flags(type) | sym::DD_NAME;
    if (column_flags & kColumnArray) flags |= sym::ARRAY;
    // Under a Latin-1 locale a QDM_MBSTRING column is a plain STRING, so it fails the first test
    // and gets no byte-length flag.
    if ((flags & sym::TSS_STRING) && equal_lengths && !TSSis_utft() && current_locale().database_factor > 1) {
        flags |= sym::TSS_BYTE_LEN;
    }
    return flags;
}

}  // namespace tarv::builtins
