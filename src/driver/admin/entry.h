#pragma once

#include "driver/admin/module.h"

namespace tarv::dbadm {

/// The whole program: "-x file [environment]" writes a new installation file, "-C file" carries out the actions
/// queued in one. Returns the exit code; what it prints goes to standard output, where the front end may read it.
int dbadm_main(int argc, char** argv, const DatabaseModule& module);

}  // namespace tarv::dbadm
