#pragma once

#include <string>

#include "standins/postgres/failure.h"

namespace tarv::postgres {

/// The environment's own account, which every program connects as, and the server's superuser, which only the making
/// and the upkeep of the server log in as. The owner may make databases, schemas and roles, and owns what it makes;
/// it is no superuser, so that an object that another account can create never runs with every right.
inline constexpr const char* kOwnerRole = "tarv";
inline constexpr const char* kSuperuserRole = "postgres";

/// Makes the roles as the environment relies on, on the server that `address` reaches (without a user), where the
/// superuser is trusted; a server that an earlier release made, whose superuser is the owner itself, is converted:
/// its superuser takes the name of kSuperuserRole, a new owner takes over every object that the old one made, in every
/// database, an Informix group that was the DBA of its database by membership in the old owner keeps the DBA's rights
/// there, no member of the old owner is one of the superuser, and the new owner may use and grant what others made in
/// its schemas, and take back what the old one granted on it. In every database, and in the template of new ones,
/// only the owner of a schema makes code that runs there, such as a function or a trigger, apart from superusers. Each
/// step can be run again after a failure, and finds what is left to do.
Outcome settle_owner_role(const std::string& address);

}  // namespace tarv::postgres
