#include "text/icu.h"

#include <unicode/putil.h>
#include <unicode/uchar.h>
#include <unicode/uclean.h>
#include <unicode/uiter.h>
#include <unicode/unorm.h>
#include <unicode/ustring.h>

#include <cstdlib>

#include "env/log/log.h"
#include "platform/export.h"
#include "text/collation_library.h"

namespace tarv {

void initialize_icuwrappers() {
    static constinit bool ready = false;
    if (ready) return;
    ready = true;

    UErrorCode status = U_ZERO_ERROR;
    u_init(&status);
    if (U_FAILURE(status)) {
        log_mesg("initialize_icuwrappers", 0, "Failed to initialize ICU");
        std::exit(EXIT_FAILURE);
    }
}

namespace {

template <typename Function, typename... Arguments>
auto call_icu(Function function, Arguments... arguments) {
    initialize_icuwrappers();
    return function(arguments...);
}

}  // namespace

// The normalisation interface of release 4.0 has been superseded since.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

extern "C" {

TARV_EXPORT void u_init_4_0(UErrorCode* status) {
    call_icu(u_init, status);
}

TARV_EXPORT int8_t u_charType_4_0(UChar32 c) {
    return call_icu(u_charType, c);
}

TARV_EXPORT int32_t u_charName_4_0(UChar32 c, UCharNameChoice choice, char* buffer, int32_t capacity,
                                   UErrorCode* status) {
    return call_icu(u_charName, c, choice, buffer, capacity, status);
}

TARV_EXPORT const char* u_errorName_4_0(UErrorCode code) {
    return call_icu(u_errorName, code);
}

TARV_EXPORT int32_t u_getIntPropertyValue_4_0(UChar32 c, UProperty which) {
    return call_icu(u_getIntPropertyValue, c, which);
}

TARV_EXPORT uint8_t u_getCombiningClass_4_0(UChar32 c) {
    return call_icu(u_getCombiningClass, c);
}

TARV_EXPORT UBool u_hasBinaryProperty_4_0(UChar32 c, UProperty which) {
    return call_icu(u_hasBinaryProperty, c, which);
}

TARV_EXPORT UBool u_isdigit_4_0(UChar32 c) {
    return call_icu(u_isdigit, c);
}

TARV_EXPORT UBool u_isWhitespace_4_0(UChar32 c) {
    return call_icu(u_isWhitespace, c);
}

TARV_EXPORT const char* u_getDataDirectory_4_0() {
    return call_icu(u_getDataDirectory);
}

TARV_EXPORT void u_setDataDirectory_4_0(const char* directory) {
    call_icu(u_setDataDirectory, directory);
}

TARV_EXPORT int32_t u_strToLower_4_0(UChar* out, int32_t capacity, const UChar* text, int32_t length,
                                     const char* locale, UErrorCode* status) {
    return call_icu(u_strToLower, out, capacity, text, length, locale, status);
}

TARV_EXPORT int32_t u_strToUpper_4_0(UChar* out, int32_t capacity, const UChar* text, int32_t length,
                                     const char* locale, UErrorCode* status) {
    return call_icu(u_strToUpper, out, capacity, text, length, locale, status);
}

TARV_EXPORT char* u_strToUTF8_4_0(char* out, int32_t capacity, int32_t* out_length, const UChar* text, int32_t length,
                                  UErrorCode* status) {
    return call_icu(u_strToUTF8, out, capacity, out_length, text, length, status);
}

TARV_EXPORT void uiter_setString_4_0(UCharIterator* iterator, const UChar* text, int32_t length) {
    call_icu(uiter_setString, iterator, text, length);
}

TARV_EXPORT UChar32 uiter_previous32_4_0(UCharIterator* iterator) {
    return call_icu(uiter_previous32, iterator);
}

TARV_EXPORT UChar32 uiter_current32_4_0(UCharIterator* iterator) {
    return call_icu(uiter_current32, iterator);
}

TARV_EXPORT UChar32 uiter_next32_4_0(UCharIterator* iterator) {
    return call_icu(uiter_next32, iterator);
}

TARV_EXPORT int32_t unorm_normalize_4_0(const UChar* text, int32_t length, UNormalizationMode mode, int32_t options,
                                        UChar* out, int32_t capacity, UErrorCode* status) {
    return call_icu(unorm_normalize, text, length, mode, options, out, capacity, status);
}

TARV_EXPORT UNormalizationCheckResult unorm_quickCheck_4_0(const UChar* text, int32_t length, UNormalizationMode mode,
                                                           UErrorCode* status) {
    return call_icu(unorm_quickCheck, text, length, mode, status);
}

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
