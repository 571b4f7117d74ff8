#include "text/collation_library.h"

#include <cstdlib>

#include "text/icu.h"
#include "text/unicode_library.h"

namespace tarv {

namespace {

void fail(UErrorCode* status) {
    if (status && U_SUCCESS(*status)) *status = U_MISSING_RESOURCE_ERROR;
}

/// What stands in for the functions of a library that is missing.
CollationLibrary missing_library() {
    return {
        .open = [](const char*, UErrorCode* status) -> UCollator* {
            fail(status);
            return nullptr;
        },
        .close = [](UCollator*) {},
        .greater = [](const UCollator*, const UChar*, int32_t, const UChar*, int32_t) -> UBool { return false; },
        .set_strength = [](UCollator*, UCollationStrength) {},
        .set_attribute = [](UCollator*, UColAttribute, UColAttributeValue, UErrorCode* status) { fail(status); },
        .strcoll = [](const UCollator*, const UChar*, int32_t, const UChar*, int32_t) { return UCOL_EQUAL; },
        .strcoll_iter =
            [](const UCollator*, UCharIterator*, UCharIterator*, UErrorCode* status) {
                fail(status);
                return UCOL_EQUAL;
            },
    };
}

template <class Function>
void take(CollationLibrary& loaded, const char* name, Function*& function) {
    if (void* const found = loaded.library.find(name)) {
        function = reinterpret_cast<Function*>(found);
    } else {
        // Every name that is missing is named, not only the first.
        loaded.failure += "Load of symbol failed '" + std::string(name) + "';\n\n";
    }
}

}  // namespace

CollationLibrary load_collation_library(const char* file) {
    CollationLibrary loaded = missing_library();
    loaded.library = platform::Library::load(file);
    if (!loaded.library) {
        // As the loader tells of a library that is nowhere to be found, when no variable names it.
        loaded.failure = "Load of shared library failed '" + std::string(file) + "','-';\n\n";
        return loaded;
    }
    take(loaded, TARV_ICU_SYMBOL(ucol_open), loaded.open);
    take(loaded, TARV_ICU_SYMBOL(ucol_close), loaded.close);
    take(loaded, TARV_ICU_SYMBOL(ucol_greater), loaded.greater);
    take(loaded, TARV_ICU_SYMBOL(ucol_setStrength), loaded.set_strength);
    take(loaded, TARV_ICU_SYMBOL(ucol_setAttribute), loaded.set_attribute);
    take(loaded, TARV_ICU_SYMBOL(ucol_strcoll), loaded.strcoll);
    take(loaded, TARV_ICU_SYMBOL(ucol_strcollIter), loaded.strcoll_iter);
    if (loaded.failure.empty()) return loaded;
    // A collator opened where a function is missing would fail at each comparison: none is opened.
    CollationLibrary missing = missing_library();
    missing.library = std::move(loaded.library);
    missing.failure = std::move(loaded.failure);
    return missing;
}

const CollationLibrary& loaded_collation_library() {
    static const CollationLibrary library = load_collation_library(kCollationFile);
    return library;
}

const CollationLibrary& collation_library() {
    // ICU's binding loads both libraries, and ends the process when either lacks anything.
    static const CollationLibrary& library = (initialize_icuwrappers(), loaded_collation_library());
    return library;
}

}  // namespace tarv
