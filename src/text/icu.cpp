/*
 * Binds the ICU libraries at run time and passes calls on to the functions found in them. The
 * first use runs initialize_icuwrappers, which has bind_icu check both libraries and then
 * initialises ICU; later uses find the work done. The exported functions go through call_icu,
 * which puts that step in front of each call. A failed binding or initialisation is logged and
 * ends the process, so callers get no error to handle for it.
 */
#include "text/icu.h"

#include <cstdlib>
#include <functional>

#include "env/log/log.h"
#include "platform/export.h"
#include "text/collation_library.h"
#include "text/unicode_library.h"

namespace tarv {

namespace {

// Being noreturn, it lets bind_icu go on after its checks as if the library were there.
[[noreturn]] void end_unopened(const char* file) {
    // As the loader tells of a library that is nowhere to be found, when no variable names it.
    log_mesg("shl", 0, "Load of shared library failed '%s','%s';\n%s\n", file, "-", "");
    log_mesg("initialize_icuwrappers", 0, "Failed to open shared library %s", file);
    std::exit(EXIT_FAILURE);
}

}  // namespace

// Returns only when both libraries are loaded and complete. It takes them as arguments and keeps
// no state, so the checks can be run on other libraries than the ones the process uses.
void bind_icu(const UnicodeLibrary& common, const char* common_file,
              const std::function<const CollationLibrary&()>& collation, const char* collation_file) {
    if (!common.library) end_unopened(common_file);
    const CollationLibrary& collating = collation();
    if (!collating.library) end_unopened(collation_file);
    // Both libraries are loaded by now, and what remains is whether each function was found. The
    // two texts are tested together and logged in one entry, so that one run tells of the gaps in
    // both.
    if (common.missing.empty() && collating.failure.empty()) return;
    log_mesg("shl", 0, "%s%s", common.missing.c_str(), collating.failure.c_str());
    log_mesg("initialize_icuwrappers", 0, "Failed resolve all needed ICU symbols");
    std::exit(EXIT_FAILURE);
}

void initialize_icuwrappers() {
    static constinit bool ready = false;
    if (ready) return;
    // Set before the work, so a call that arrives from within it returns at once instead of
    // starting over. A failure below exits, so the flag need not be taken back.
    ready = true;

    const UnicodeLibrary& icu = loaded_unicode_library();
    bind_icu(icu, UnicodeLibrary::kFile, loaded_collation_library, kCollationFile);
    // ICU functions do nothing when handed a status that already holds a failure, so it must start
    // at zero.
    UErrorCode status = U_ZERO_ERROR;
    icu.init(&status);
    // U_FAILURE is true for codes above zero; ICU's warnings are negative and pass.
    if (U_FAILURE(status)) {
        log_mesg("initialize_icuwrappers", 0, "Failed to initialize ICU");
        std::exit(EXIT_FAILURE);
    }
}

namespace {

// Takes the member rather than its value, so that the function pointer is read from the library
// after the initialisation. Arguments are deduced and passed by value, and a void function works
// too, since the return type follows the call.
template <typename Function, typename... Arguments>
auto call_icu(Function* UnicodeLibrary::*function, Arguments... arguments) {
    initialize_icuwrappers();
    return (unicode_library().*function)(arguments...);
}

// Chosen when the caller hands over the function pointer itself, as the collation functions below
// do.
template <typename Function, typename... Arguments>
auto call_icu(Function* function, Arguments... arguments) {
    initialize_icuwrappers();
    return function(arguments...);
}

}  // namespace

// The normalisation interface of release 4.0 has been superseded since.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

extern "C" {

// The C linkage gives these functions their plain names in spite of the namespace, and callers
// rely on the exact signatures. ICU is initialised before this call is passed on, and the caller's
// status reports on the passed-on call.
TARV_EXPORT void u_init_4_0(UErrorCode* status) {
    call_icu(&UnicodeLibrary::init, status);
}

TARV_EXPORT int8_t u_charType_4_0(UChar32 c) {
    return call_icu(&UnicodeLibrary::char_type, c);
}

TARV_EXPORT int32_t u_charName_4_0(UChar32 c, UCharNameChoice choice, char* buffer, int32_t capacity,
                                   UErrorCode* status) {
    return call_icu(&UnicodeLibrary::char_name, c, choice, buffer, capacity, status);
}

// Even this plain lookup binds the libraries first, and so can end the process when they are not
// there.
TARV_EXPORT const char* u_errorName_4_0(UErrorCode code) {
    return call_icu(&UnicodeLibrary::error_name, code);
}

TARV_EXPORT int32_t u_getIntPropertyValue_4_0(UChar32 c, UProperty which) {
    return call_icu(&UnicodeLibrary::int_property, c, which);
}

TARV_EXPORT uint8_t u_getCombiningClass_4_0(UChar32 c) {
    return call_icu(&UnicodeLibrary::combining_class, c);
}

TARV_EXPORT UBool u_hasBinaryProperty_4_0(UChar32 c, UProperty which) {
    return call_icu(&UnicodeLibrary::has_binary_property, c, which);
}

TARV_EXPORT UBool u_isdigit_4_0(UChar32 c) {
    return call_icu(&UnicodeLibrary::is_digit, c);
}

TARV_EXPORT UBool u_isWhitespace_4_0(UChar32 c) {
    return call_icu(&UnicodeLibrary::is_whitespace, c);
}

TARV_EXPORT const char* u_getDataDirectory_4_0() {
    return call_icu(&UnicodeLibrary::data_directory);
}

// The one-time initialisation comes first, even when this is the first ICU call of the process.
TARV_EXPORT void u_setDataDirectory_4_0(const char* directory) {
    call_icu(&UnicodeLibrary::set_data_directory, directory);
}

TARV_EXPORT int32_t u_strToLower_4_0(UChar* out, int32_t capacity, const UChar* text, int32_t length,
                                     const char* locale, UErrorCode* status) {
    return call_icu(&UnicodeLibrary::to_lower, out, capacity, text, length, locale, status);
}

// The result can be longer than the text: a single "ß" becomes "SS", so a capacity equal to the
// length is not enough for every input.
TARV_EXPORT int32_t u_strToUpper_4_0(UChar* out, int32_t capacity, const UChar* text, int32_t length,
                                     const char* locale, UErrorCode* status) {
    return call_icu(&UnicodeLibrary::to_upper, out, capacity, text, length, locale, status);
}

// Returns the buffer, not a length; that goes to out_length. Capacity counts bytes while length
// counts UTF-16 units, and one unit can need three bytes, as "€" does.
TARV_EXPORT char* u_strToUTF8_4_0(char* out, int32_t capacity, int32_t* out_length, const UChar* text, int32_t length,
                                  UErrorCode* status) {
    return call_icu(&UnicodeLibrary::to_utf8, out, capacity, out_length, text, length, status);
}

// The iterator points into the text without copying it, so the text must outlive the iterator.
TARV_EXPORT void uiter_setString_4_0(UCharIterator* iterator, const UChar* text, int32_t length) {
    call_icu(&UnicodeLibrary::iterate_string, iterator, text, length);
}

TARV_EXPORT UChar32 uiter_previous32_4_0(UCharIterator* iterator) {
    return call_icu(&UnicodeLibrary::previous32, iterator);
}

TARV_EXPORT UChar32 uiter_current32_4_0(UCharIterator* iterator) {
    return call_icu(&UnicodeLibrary::current32, iterator);
}

// Works in code points, so it moves over two units when they form a surrogate pair.
TARV_EXPORT UChar32 uiter_next32_4_0(UCharIterator* iterator) {
    return call_icu(&UnicodeLibrary::next32, iterator);
}

TARV_EXPORT int32_t unorm_normalize_4_0(const UChar* text, int32_t length, UNormalizationMode mode, int32_t options,
                                        UChar* out, int32_t capacity, UErrorCode* status) {
    return call_icu(&UnicodeLibrary::normalize, text, length, mode, options, out, capacity, status);
}

TARV_EXPORT UNormalizationCheckResult unorm_quickCheck_4_0(const UChar* text, int32_t length, UNormalizationMode mode,
                                                           UErrorCode* status) {
    return call_icu(&UnicodeLibrary::quick_check, text, length, mode, status);
}

// From here on the functions come from the collation library, whose pointers are not members of
// UnicodeLibrary.
TARV_EXPORT void ucol_setStrength_4_0(UCollator* collator, UCollationStrength strength) {
    call_icu(collation_library().set_strength, collator, strength);
}

TARV_EXPORT UCollator* ucol_open_4_0(const char* locale, UErrorCode* status) {
    return call_icu(collation_library().open, locale, status);
}

TARV_EXPORT UCollationResult ucol_strcoll_4_0(const UCollator* collator, const UChar* a, int32_t a_length,
                                              const UChar* b, int32_t b_length) {
    return call_icu(collation_library().strcoll, collator, a, a_length, b, b_length);
}

// Reads both texts through their iterators, which are moved by the comparison.
TARV_EXPORT UCollationResult ucol_strcollIter_4_0(const UCollator* collator, UCharIterator* a, UCharIterator* b,
                                                  UErrorCode* status) {
    return call_icu(collation_library().strcoll_iter, collator, a, b, status);
}

TARV_EXPORT void ucol_setAttribute_4_0(UCollator* collator, UColAttribute attribute, UColAttributeValue value,
                                       UErrorCode* status) {
    call_icu(collation_library().set_attribute, collator, attribute, value, status);
}

}  // extern "C"

}  // namespace tarv
