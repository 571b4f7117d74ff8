#include "platform/result.h"

#include <system_error>

namespace tarv::platform {

std::string Error::text() const {
    return std::generic_category().message(number);
}

}  // namespace tarv::platform
