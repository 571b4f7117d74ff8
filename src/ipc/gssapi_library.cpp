#include "ipc/gssapi_library.h"

namespace tarv {

const GssapiLibrary& gssapi_library() {
    static const GssapiLibrary library;
    return library;
}

}  // namespace tarv
