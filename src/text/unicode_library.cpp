#include "text/unicode_library.h"

namespace tarv {

const UnicodeLibrary& loaded_unicode_library() {
    static UnicodeLibrary library;
    return library;
}

const UnicodeLibrary& unicode_library() {
    const UnicodeLibrary& library = loaded_unicode_library();
    if (!library.complete()) [[unlikely]] {
        // Asked again, the system tells its own reason, and the process ends with it.
        const platform::Library again = platform::load_needed(UnicodeLibrary::kFile);
        platform::find_needed(again, library.first_missing.c_str());
    }
    return library;
}

}  // namespace tarv
