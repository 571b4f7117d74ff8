#pragma once

#include "text/cirvant_api.h"

// The conversion library, loaded by name at its first use. Each of its functions is called by its own name:
//
//     ConversionControl control{.source_length = length, .capacity = room, .options = kConvertStopAtNul};
//     const int32_t written = CirvantTssToUtf8(text, buffer, &control);
//
// text/conversion.h has simpler forms for whole strings.

namespace tarv {

enum class CirvantState { kNotLoaded, kLoadAttempted, kResolved };

/// Loads the library and resolves its functions, unless that is done. Ends the process when it cannot.
void CirvantInitialize();

/// The same, returning false instead.
bool cirvant_try_initialize();

void cirvant_load();

/// Logs every function that the loaded library lacks.
void cirvant_resolve_symbols();

void cirvant_unload();
CirvantState cirvant_state();

template <typename Signature>
struct CirvantEntry;

/// The slot of one library function; calling it initialises the library if need be.
template <typename Result, typename... Arguments>
struct CirvantEntry<Result(Arguments...)> {
    Result (*function)(Arguments...) = nullptr;

    Result operator()(Arguments... arguments) const {
        if (function == nullptr) [[unlikely]]
            CirvantInitialize();
        return function(arguments...);
    }
};

#define TARV_DECLARE_ENTRY(name, ...) inline constinit CirvantEntry<__VA_ARGS__> name;
TARV_CIRVANT_FUNCTIONS(TARV_DECLARE_ENTRY)
#undef TARV_DECLARE_ENTRY

/// Makes a converter current in the library for as long as it lives.
class ConverterScope {
public:
    explicit ConverterScope(uint8_t converter) : previous_(TssSetCurrentConverterIndex(converter)) {}
    ConverterScope(const ConverterScope&) = delete;
    ConverterScope& operator=(const ConverterScope&) = delete;
    ~ConverterScope() { TssSetCurrentConverterIndex(previous_); }

private:
    uint8_t previous_;
};

/// While it lives, failed conversions show only in their results.
class QuietConversions {
public:
    QuietConversions() : previous_(TssSetConversionErrorHandler(nullptr)) {}
    QuietConversions(const QuietConversions&) = delete;
    QuietConversions& operator=(const QuietConversions&) = delete;
    ~QuietConversions() { TssSetConversionErrorHandler(previous_); }

private:
    ConversionErrorHandler previous_;
};

}  // namespace tarv
