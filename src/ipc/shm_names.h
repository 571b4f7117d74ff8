// What an environment's shared objects are called.
#pragma once

#include <cstdint>
#include <string>

#include "platform/shared_object.h"

namespace tarv {

/// Whether the names come from lib/shm_param instead of lib/shm_config, which gives a segment of its own.
/// The setter returns whether that is a change.
bool shm_uses_param_file();
bool shm_set_param_file(bool on);

/// That file's path. It need not exist.
std::string shm_config_path();

/// The environment's short key, to be shown. Two environments may have the same, so nothing is named after it.
int32_t ShmGetKey();

// These come from the whole canonical path, and are for the group that owns the environment's root.

platform::SharedName shm_segment_name();

enum class ShmSyncObject { mutex = 0, command_slot = 1, command_ready = 2 };
platform::SharedName shm_sync_name(ShmSyncObject object);

}  // namespace tarv
