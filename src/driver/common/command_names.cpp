/*
 * Turns numeric command codes into log names by their position in fixed lists. The order of a list
 * is its mapping, so a name put in the middle would shift those after it.
 */
#include "driver/common/command_names.h"

#include <span>

namespace tarv::driver {
namespace {

// Codes count from 1. Code 0 and codes past the end give an empty string, never null, so the
// result can be printed directly.
const char* name_of(std::span<const char* const> names, uint32_t code) {
    return code >= 1 && code <= names.size() ? names[code - 1] : "";
}

}  // namespace

// Code 13 gives "R_EQUAL" and 24, the last, "R_REF*"; 25 gives an empty name.
const char* dbs_row_action_name(uint32_t code) {
    static constexpr const char* kNames[] = {
        "R_FIRST", "R_FIRST*", "R_LAST", "R_LAST*", "R_NEXT",  "R_NEXT*",  "R_PREV", "R_PREV*",
        "R_GREAT", "R_GREAT*", "R_GTEQ", "R_GTEQ*", "R_EQUAL", "R_EQUAL*", "R_CURR", "R_CURR*",
        "R_LESS",  "R_LESS*",  "R_EQLE", "R_EQLE*", "R_DEL",   "R_INS",    "R_UPD",  "R_REF*",
    };
    return name_of(kNames, code);
}

const char* dbs_table_action_name(uint32_t code) {
    static constexpr const char* kNames[] = {
        "T_CRIDX",  "T_DRIDX", "T_CHORD", "T_CRTBL",    "T_CLTBL",  "T_DRTBL", "T_LOCK",
        "T_NRROWS", "T_CLREF", "T_ALTER", "T_LD_START", "T_LD_END", "T_STATS",
    };
    return name_of(kNames, code);
}

const char* dbs_session_command_name(uint32_t code) {
    static constexpr const char* kNames[] = {
        "D_COMMIT",
        "D_READONLY",
        "D_ABORT",
        "D_PREPARE",
        "D_NOTACTIVE",
        "D_START_TRANS",
        "D_AUDIT_COMMIT_TABLE_ACTION",
        "D_AUDIT_ABORT_TABLE_ACTION",
    };
    return name_of(kNames, code);
}

}  // namespace tarv::driver
