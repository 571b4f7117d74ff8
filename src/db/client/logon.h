#pragma once

#include <string_view>

#include "db/client/client.h"

namespace tarv {

/// Fails with E_QDM_NOT_LOGGED_ON.
int c_check_logged_on();

}  // namespace tarv
