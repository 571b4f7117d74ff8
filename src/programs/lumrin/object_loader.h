#pragma once

#include <string>

namespace tarv {

/// Puts a compiled object into shared memory under the current package combination, if it is sound and its domains
/// are there. Returns one of the kShm results of the object cache; the reason for a failure goes to standard error.
int shmload_object(const std::string& name);

}  // namespace tarv
