#pragma once

#include <string_view>

#include "db/client/client.h"
#include "db/common/result.h"

namespace tarv {

/// Fails with E_QDM_NOT_LOGGED_ON.
DbStatus c_check_logged_on();

}  // namespace tarv
