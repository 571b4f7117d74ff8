/*
 * Builds the function table at the first call, once even when threads race.
 */
#include "util/nettle_library.h"

namespace tarv {

const NettleLibrary& nettle_library() {
    static const NettleLibrary library;
    return library;
}

}  // namespace tarv
