// What a service's program does for its command-line verbs. Each prints its outcome and returns whether it succeeded.
#pragma once

#include <string>
#include <vector>

#include "service/identity.h"

namespace tarv {

bool install_verb(const ServiceIdentity& service, const std::vector<std::string>& arguments);
bool remove_verb(const ServiceIdentity& service, const std::vector<std::string>& arguments);

/// These two wait until the service has settled. Without arguments the start takes the recorded ones.
bool start_verb(const ServiceIdentity& service, const std::vector<std::string>& arguments);
bool stop_verb(const ServiceIdentity& service, const std::vector<std::string>& arguments);

}  // namespace tarv
