/*
 * Holds the single parse state, built on first use.
 */
#include "sql/plan/parse/parse_state.h"

namespace tarv {

SQLParseState& sql_parse_state() {
    static SQLParseState state;
    return state;
}

}  // namespace tarv
