#pragma once

#include <string>

namespace tarv {

/// What a program tells a peer about its machine and its build.
struct SystemDescription {
    std::string os_name;
    std::string os_version;
    std::string host_address;  // dotted IPv4; empty when the host's name does not resolve
    std::string built_on;      // the release of the system that it was built on
    std::string database;
    std::string release;
    std::string port_version;
};

SystemDescription describe_system();

}  // namespace tarv
