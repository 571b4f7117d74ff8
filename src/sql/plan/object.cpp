/*
 * Raises syntax errors at the line number the plan object itself holds.
 */
#include "sql/plan/object.h"

#include "sql/base/exceptions.h"

namespace tarv {

void SQLVTObject::RaiseSyntaxError(std::string_view state, std::string message) const {
    throw SQLExSyntaxError(state, std::move(message), lineNumber);
}

}  // namespace tarv
