#include "net/curl_library.h"

namespace tarv {

const CurlLibrary& curl_library() {
    static const CurlLibrary library;
    return library;
}

}  // namespace tarv
