#pragma once

#include "env/settings/resources.h"

namespace tarv {

/// The resources of a user file, which fill the user record.
ResourceTable user_resources();

}  // namespace tarv
