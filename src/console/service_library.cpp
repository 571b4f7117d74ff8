#include "console/service_library.h"

namespace tarv::console {

ServiceLibrary& service_library() {
    static ServiceLibrary library;
    return library;
}

}  // namespace tarv::console
