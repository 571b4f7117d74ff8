// nettle, loaded at its first use: a program's start needs no digest or cipher, and loading the library with the
// others that a program names costs a share of its start. A missing library or function ends the process, as it
// ended the start before.
#pragma once

#include <nettle/sha1.h>
#include <nettle/sha2.h>
#include <nettle/twofish.h>

#include "platform/library.h"

namespace tarv {

struct NettleLibrary {
    template <class Function>
    Function* find(const char* name) const {
        return reinterpret_cast<Function*>(platform::find_needed(library, name));
    }

    platform::Library library = platform::load_needed("libnettle.so.8");
    // nettle's headers name its functions by macros, which these members must not be.
    decltype(::nettle_sha1_init)* start_sha1 = find<decltype(::nettle_sha1_init)>("nettle_sha1_init");
    decltype(::nettle_sha1_update)* add_to_sha1 = find<decltype(::nettle_sha1_update)>("nettle_sha1_update");
    decltype(::nettle_sha1_digest)* finish_sha1 = find<decltype(::nettle_sha1_digest)>("nettle_sha1_digest");
    decltype(::nettle_sha256_init)* start_sha256 = find<decltype(::nettle_sha256_init)>("nettle_sha256_init");
    decltype(::nettle_sha256_update)* add_to_sha256 = find<decltype(::nettle_sha256_update)>("nettle_sha256_update");
    decltype(::nettle_sha256_digest)* finish_sha256 = find<decltype(::nettle_sha256_digest)>("nettle_sha256_digest");
    decltype(::nettle_twofish256_set_key)* set_twofish256_key =
        find<decltype(::nettle_twofish256_set_key)>("nettle_twofish256_set_key");
    decltype(::nettle_twofish_encrypt)* encrypt_twofish =
        find<decltype(::nettle_twofish_encrypt)>("nettle_twofish_encrypt");
    decltype(::nettle_twofish_decrypt)* decrypt_twofish =
        find<decltype(::nettle_twofish_decrypt)>("nettle_twofish_decrypt");
};

/// The one instance, loaded at the first call.
const NettleLibrary& nettle_library();

}  // namespace tarv
