// ICU's common library, loaded at its first use: an empty program's start converts nothing that needs it, and binding
// the library as every program starts cost about 0.3 million instructions and 50 page faults. ICU stays one instance
// a process: the system's loader gives every module that asks for it by name the same one. ICU's binding for the
// text support (initialize_icuwrappers, icu.h) tells of a missing library or function in the log and ends the process
// with the status 1; any other first use ends it as the system's loader ends a program whose library is missing.
#pragma once

#include <unicode/putil.h>
#include <unicode/uchar.h>
#include <unicode/uclean.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/uiter.h>
#include <unicode/unorm.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/uvernum.h>

#include <string>

#include "platform/library.h"

// ICU's names carry its release (u_init is u_init_72): the text of the name after the header's renaming.
#define TARV_ICU_SYMBOL(function) TARV_ICU_SYMBOL_TEXT(function)
#define TARV_ICU_SYMBOL_TEXT(name) #name

// The normalisation interface of release 4.0 has been superseded since.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace tarv {

struct UnicodeLibrary {
    static constexpr const char* kFile = "libicuuc.so." U_ICU_VERSION_SHORT;

    explicit UnicodeLibrary(const char* file = kFile) : library(platform::Library::load(file)) {}

    template <class Function>
    Function* find(const char* name) {
        void* const found = library.find(name);
        if (!found) {
            if (first_missing.empty()) first_missing = name;
            // Every name that is missing is named, not only the first.
            missing += "Load of symbol failed '" + std::string(name) + "';\n\n";
        }
        return reinterpret_cast<Function*>(found);
    }

    /// Whether the library and every function of it were found.
    bool complete() const { return library && missing.empty(); }

    std::string first_missing;
    std::string missing;  // the names that the library lacks, as the log tells them
    platform::Library library;

    // ICU's headers name its functions by macros, which these members must not be.
#define TARV_ICU_FUNCTION(member, function) \
    decltype(::function)* member = find<decltype(::function)>(TARV_ICU_SYMBOL(function));

    TARV_ICU_FUNCTION(init, u_init)
    TARV_ICU_FUNCTION(char_type, u_charType)
    TARV_ICU_FUNCTION(char_name, u_charName)
    TARV_ICU_FUNCTION(error_name, u_errorName)
    TARV_ICU_FUNCTION(int_property, u_getIntPropertyValue)
    TARV_ICU_FUNCTION(combining_class, u_getCombiningClass)
    TARV_ICU_FUNCTION(has_binary_property, u_hasBinaryProperty)
    TARV_ICU_FUNCTION(is_digit, u_isdigit)
    TARV_ICU_FUNCTION(is_whitespace, u_isWhitespace)
    TARV_ICU_FUNCTION(is_lowercase, u_isULowercase)
    TARV_ICU_FUNCTION(is_uppercase, u_isUUppercase)
    TARV_ICU_FUNCTION(data_directory, u_getDataDirectory)
    TARV_ICU_FUNCTION(set_data_directory, u_setDataDirectory)
    TARV_ICU_FUNCTION(to_lower, u_strToLower)
    TARV_ICU_FUNCTION(to_upper, u_strToUpper)
    TARV_ICU_FUNCTION(to_utf8, u_strToUTF8)
    TARV_ICU_FUNCTION(iterate_string, uiter_setString)
    TARV_ICU_FUNCTION(previous32, uiter_previous32)
    TARV_ICU_FUNCTION(current32, uiter_current32)
    TARV_ICU_FUNCTION(next32, uiter_next32)
    TARV_ICU_FUNCTION(normalize, unorm_normalize)
    TARV_ICU_FUNCTION(quick_check, unorm_quickCheck)
    TARV_ICU_FUNCTION(nfc_instance, unorm2_getNFCInstance)
    TARV_ICU_FUNCTION(normalize2, unorm2_normalize)
    TARV_ICU_FUNCTION(quick_check2, unorm2_quickCheck)
    TARV_ICU_FUNCTION(converter_open, ucnv_open)
    TARV_ICU_FUNCTION(converter_close, ucnv_close)
    TARV_ICU_FUNCTION(converter_stop_to_unicode, UCNV_TO_U_CALLBACK_STOP)
    TARV_ICU_FUNCTION(converter_stop_from_unicode, UCNV_FROM_U_CALLBACK_STOP)
    TARV_ICU_FUNCTION(converter_set_to_unicode_callback, ucnv_setToUCallBack)
    TARV_ICU_FUNCTION(converter_set_from_unicode_callback, ucnv_setFromUCallBack)
    TARV_ICU_FUNCTION(converter_reset_to_unicode, ucnv_resetToUnicode)
    TARV_ICU_FUNCTION(converter_to_unicode, ucnv_toUnicode)
    TARV_ICU_FUNCTION(converter_next_character, ucnv_getNextUChar)
    TARV_ICU_FUNCTION(converter_from_unicode, ucnv_fromUChars)

#undef TARV_ICU_FUNCTION
};

/// The one instance of this module, loaded at the first call, whole or not.
const UnicodeLibrary& loaded_unicode_library();
/// The same, where a library or function that is missing has ended the process as the system's loader would.
const UnicodeLibrary& unicode_library();
}  // namespace tarv

#pragma GCC diagnostic pop
