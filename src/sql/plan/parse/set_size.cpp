/*
 * Picks a row limit from the stored constant or the parameter's integer; a kind outside these two
 * raises an internal error.
 */
#include "sql/plan/parse/set_size.h"

#include "sql/base/exceptions.h"
#include "sql/wire/parameter.h"

namespace tarv {

int32_t SQLSetSize::GetValue() const {
    switch (kind) {
        case kConstant: return constant;
        case kParameter: return parameter->GetInteger();
    }
    sql_internal_error(__FILE__, __LINE__, "Unexpected set size type: %d", static_cast<int32_t>(kind));
}

}  // namespace tarv
