#include "sql/wire/set_size.h"

#include <string>

#include "sql/base/exceptions.h"
#include "sql/wire/parameter.h"

namespace tarv {

std::optional<int32_t> SQLSetSize::GetValue() const {
    switch (kind_) {
        case kConstant: return constant_;
        case kParameter:
            if (parameter_->GetValueStore().IsNullValue()) return std::nullopt;
            return parameter_->GetValueStore().GetInteger();
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected set size type: %d", kind_);
    }
}

int32_t SQLSetSize::GetMaxRows() const {
    std::optional<int32_t> value = GetValue();
    if (!value) throw SQLException("QP050", 0, "Invalid maximum rows value NULL");
    if (*value < 1) throw SQLException("QP050", 0, "Invalid maximum rows value " + std::to_string(*value));
    return *value;
}

}  // namespace tarv
