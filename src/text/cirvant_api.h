#pragma once

#include <cstdarg>
#include <cstdint>

#include "text/encoding.h"

// The binary interface of the conversion library Cirvant. Callers include text/cirvant.h.

namespace tarv {

inline constexpr int32_t kNoLimit = -1;

// Options of a conversion. The two lowest bits give the byte order of UTF-16 bytes.
inline constexpr int32_t kConvertHostOrder = 0;
inline constexpr int32_t kConvertBigEndian = 1;
inline constexpr int32_t kConvertLittleEndian = 2;
inline constexpr int32_t kConvertMarkedOrder = 3;  // a byte order mark is read or written; big-endian otherwise
inline constexpr int32_t kConvertByteOrderMask = 3;
inline constexpr int32_t kConvertStopAtNul = 0x04;         // a NUL ends the source before its length does
inline constexpr int32_t kConvertNoTerminator = 0x08;      // otherwise a NUL follows the output if there is room
inline constexpr int32_t kConvertDropExcessBlanks = 0x10;  // trailing blanks that do not fit are no overflow
inline constexpr int32_t kConvertPadWithBlanks = 0x20;     // up to the capacity; also drops excess blanks
inline constexpr int32_t kConvertForExchange = 0x40;       // marks text for other programs; changes nothing
inline constexpr int32_t kConvertForDisplay = 0x100;       // marks text being measured; changes nothing

// What a conversion returns in place of the number of units written.
inline constexpr int32_t kIllegalSequence = -1;  // stopped before it
inline constexpr int32_t kBufferOverflow = -2;   // stopped before the first character that does not fit
inline constexpr int32_t kReplacementUsed = -3;  // all is converted, but some character had no counterpart

/// Units are bytes, except in `char16_t` text. No count includes a terminator.
struct ConversionControl {
    int32_t source_length = kNoLimit;  // without a limit, up to the terminator
    int32_t max_characters = kNoLimit;
    int32_t capacity = kNoLimit;
    int32_t options = 0;
    int32_t consumed = 0;    // set by the library, whatever the result
    int32_t characters = 0;  // likewise
    int32_t written = 0;     // likewise
};

/// Delivers the UTF-16 or UTF-32 units of a TSS text one by one. Only the library looks inside; a copy
/// goes on independently. Malformed text comes out as U+FFFD. With `kConvertPadWithBlanks`, blanks follow
/// the text up to the capacity.
struct TssIterator {
    const char* source = nullptr;
    int32_t length = 0;
    int32_t position = 0;
    int32_t delivered = 0;
    int32_t padded_length = 0;
    char16_t pending_surrogate = 0;
    bool utft = false;
    bool replaced = false;
};

/// What an iterator gives at its end.
inline constexpr int32_t kIteratorEnd = -1;

template <typename From, typename To>
using ConversionFunction = int32_t(const From* source, To* destination, ConversionControl* control);

using UtftModeHandler = int32_t (*)();
using ConversionErrorHandler = void (*)(const char* function, const char* format, va_list arguments);
using SingleByteMetaMaxHandler = uint8_t (*)();
using MetaMaxToNativeHandler = uint16_t (*)();
using MetaMaxToTssHandler = tss_char (*)();

using BytesToBytes = ConversionFunction<char, char>;
using BytesToUtf16 = ConversionFunction<char, char16_t>;
using Utf16ToBytes = ConversionFunction<char16_t, char>;

// clang-format off

/// An "input unit" is one byte of the source. `Finalize` fills the control block's counts and returns as a
/// conversion does.
#define TARV_CIRVANT_ITERATOR(X, prefix)                                                          \
    X(prefix##_Initialize, void(TssIterator*, const char* source, const ConversionControl*))      \
    X(prefix##_HasNext, int32_t(const TssIterator*))                                              \
    X(prefix##_SkipCurrent, void(TssIterator*))                                                   \
    X(prefix##_GetCurrent, int32_t(const TssIterator*))                                           \
    X(prefix##_GetNext, int32_t(TssIterator*))                                                    \
    X(prefix##_HasNextInputUnit, int32_t(const TssIterator*))                                     \
    X(prefix##_SkipCurrentInputUnit, void(TssIterator*))                                          \
    X(prefix##_GetCurrentInputUnit, int32_t(const TssIterator*))                                  \
    X(prefix##_GetNextInputUnit, int32_t(TssIterator*))                                           \
    X(prefix##_Reset, void(TssIterator*))                                                         \
    X(prefix##_Finalize, int32_t(TssIterator*, ConversionControl*))

/// Every function of the library as X(name, type). Setters of the converter and of handlers return the previous
/// value. `TssFindConverter` gives the converter count for an unknown name. `TssCleanNative` blanks what is no
/// native character and returns the position (from 1) of the first, or 0. `TssFindTss` gives the number of
/// native bytes of a character, or -1 when the set lacks it.
#define TARV_CIRVANT_FUNCTIONS(X)                                                                 \
    X(CirvantUtf8ToUtf16, BytesToUtf16)                                                           \
    X(CirvantUtf8ToUtf16Bytes, BytesToBytes)                                                      \
    X(CirvantUtf8ToNative, BytesToBytes)                                                          \
    X(CirvantUtf8ToTss, BytesToBytes)                                                             \
    X(CirvantUtf16ToUtf8, Utf16ToBytes)                                                           \
    X(CirvantUtf16BytesToUtf8, BytesToBytes)                                                      \
    X(CirvantUtf16ToNative, Utf16ToBytes)                                                         \
    X(CirvantUtf16BytesToNative, BytesToBytes)                                                    \
    X(CirvantUtf16ToTss, Utf16ToBytes)                                                            \
    X(CirvantUtf16BytesToTss, BytesToBytes)                                                       \
    X(CirvantNativeToUtf8, BytesToBytes)                                                          \
    X(CirvantNativeToUtf16, BytesToUtf16)                                                         \
    X(CirvantNativeToUtf16Bytes, BytesToBytes)                                                    \
    X(CirvantNativeToTss, BytesToBytes)                                                           \
    X(CirvantTssToUtf8, BytesToBytes)                                                             \
    X(CirvantTssToUtf16, BytesToUtf16)                                                            \
    X(CirvantTssToUtf16Bytes, BytesToBytes)                                                       \
    X(CirvantTssToNative, BytesToBytes)                                                           \
    TARV_CIRVANT_ITERATOR(X, TssIteratorTssToUtf16)                                               \
    TARV_CIRVANT_ITERATOR(X, TssIteratorTssToUtf32)                                               \
    X(TssGetConverterCount, uint8_t())                                                            \
    X(TssFindConverter, uint8_t(const char* name))                                                \
    X(TssSetCurrentConverterIndex, uint8_t(uint8_t converter))                                    \
    X(TssGetCurrentConverterIndex, uint8_t())                                                     \
    X(TssGetConverterName, const char*(uint8_t converter))                                        \
    X(TssGetConverterDescription, const char*(uint8_t converter))                                 \
    X(TssGetCurrentConverterName, const char*())                                                  \
    X(TssGetCurrentConverterDescription, const char*())                                           \
    X(TssGetWidthOfAmbiguousEastAsianWidth, int32_t())                                            \
    X(TssGetEbcdicCCSID, int32_t())                                                               \
    X(TssIsMultibyte, int32_t())                                                                  \
    X(TssIsHighAsciiCompatible, int32_t(uint8_t converter))                                       \
    X(TssSetMaximallyCollatingSingleByteTssPoint, void(uint8_t character))                        \
    X(TssGetMaximallyCollatingSingleByteTssPoint, uint8_t())                                      \
    X(TssSetSingleByteMetaMaxToNativeHandler, SingleByteMetaMaxHandler(SingleByteMetaMaxHandler)) \
    X(TssGetSingleByteMetaMaxToNativeHandler, SingleByteMetaMaxHandler())                         \
    X(TssSetMetaMaxToNativeHandler, MetaMaxToNativeHandler(MetaMaxToNativeHandler))               \
    X(TssGetMetaMaxToNativeHandler, MetaMaxToNativeHandler())                                     \
    X(TssSetSingleByteMetaMaxToTssHandler, SingleByteMetaMaxHandler(SingleByteMetaMaxHandler))    \
    X(TssGetSingleByteMetaMaxToTssHandler, SingleByteMetaMaxHandler())                            \
    X(TssSetMetaMaxToTssHandler, MetaMaxToTssHandler(MetaMaxToTssHandler))                        \
    X(TssGetMetaMaxToTssHandler, MetaMaxToTssHandler())                                           \
    X(TssSetConversionErrorHandler, ConversionErrorHandler(ConversionErrorHandler))               \
    X(TssGetConversionErrorHandler, ConversionErrorHandler())                                     \
    X(TssSetUtftModeHandler, UtftModeHandler(UtftModeHandler))                                    \
    X(TssGetUtftModeHandler, UtftModeHandler())                                                   \
    X(TssSetNormalizationIsEnabled, void(int32_t enabled))                                        \
    X(TssGetNormalizationIsEnabled, int32_t())                                                    \
    X(TssCleanNative, int32_t(char* text, int32_t length))                                        \
    X(TssWcLegacyWidth, int32_t(tss_char character))                                              \
    X(TssFindTss, int32_t(tss_char character, uint8_t converter))

// clang-format on

}  // namespace tarv
