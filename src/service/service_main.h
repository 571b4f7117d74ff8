#pragma once

#include <string>
#include <vector>

#include "service/identity.h"

namespace tarv {

/// Runs the service from its start to its stop. Without `arguments` it takes the recorded ones.
/// Returns whether it got as far as running.
bool service_main(const ServiceProgram& program, const ServiceIdentity& service, std::string_view program_path,
                  std::vector<std::string> arguments);

}  // namespace tarv
