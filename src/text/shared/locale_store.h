#pragma once

namespace tarv {

/// From now on the locales are taken from the environment's shared memory whenever the process is attached to it, and
/// the shared memory server can load them there. To be called before the text support is initialised.
void use_shared_locales();

}  // namespace tarv
