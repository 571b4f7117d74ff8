#include "text/unicode_library.h"

namespace tarv {

const UnicodeLibrary& unicode_library() {
    static const UnicodeLibrary library;
    return library;
}

}  // namespace tarv
