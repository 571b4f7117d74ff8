#pragma once

#include <string>

#include "platform/descriptor.h"
#include "standins/postgres/failure.h"
#include "standins/postgres/owner_role.h"

namespace tarv::postgres {

/// An environment's own PostgreSQL server, with its data, socket and log in one directory.
///
/// Both sides reach that directory through open descriptors (/proc/self/fd/N). So the length of its path does not
/// matter to the socket, and a server that the superuser starts under another account needs no right to the
/// directories above it.
class Cluster {
public:
    /// The role that every connection uses. Whoever can reach the socket may connect.
    static constexpr const char* kRole = kOwnerRole;

    /// The cluster of $QRV.
    Cluster();

    /// Makes and starts the server where that is needed, and returns when it accepts connections.
    Outcome start();
    /// Returns when all of its processes are gone.
    Outcome stop();

    /// The connection settings that lead to the server, valid as long as this object.
    std::string address();

private:
    Outcome make_directories();
    Outcome create_data(int lock);
    Outcome settle_roles(const std::string& data, int lock);
    Failure failure(const std::string& what) const;

    std::string directory_;
    platform::Descriptor sockets_;
};

}  // namespace tarv::postgres
