// What the native statements of the database layers do alike with the values that they bind and fetch: the range of
// a timestamp, the refusals of a value, the text support's failures and the bytes of a bind buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "sql/base/exceptions.h"

namespace tarv::driver {

/// The last second of the engine's timestamps, 2038-01-19 03:14:07 UTC; the first is 1970's.
inline constexpr int64_t kNatLargestTime = std::numeric_limits<int32_t>::max();
/// The lead byte of a multibyte character in the internal encoding: a text without it needs no conversion.
inline constexpr uint8_t kNatMultibyteLead = 0x9B;

/// A value that the database or the engine cannot hold: SQLException "QP999" with E_QDM_OUT_OF_RANGE.
SQLException nat_value_error(std::string message);
/// What a failed conversion of the text support reports after "Conversion to ... failed": "; Buffer overflow" and
/// the like, or nothing for a result it does not know.
const char* nat_conversion_cause(int32_t result);
/// Refuses seconds outside 0 .. kNatLargestTime: "Timestamp value N not in valid range 0 - 2147483647".
void nat_check_timestamp(int64_t seconds);
/// The seconds since 1970 of a fetched timestamp's fields; fields that are no time of 1970 .. 2038 are refused:
/// "Timestamp 'Y/M/D h:m:s' is out of range".
int64_t nat_fetched_seconds(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
/// The database's bytes per character of a text, which is more than one only for a multibyte text while the CLB
/// setting is on: the locale's factor then.
int32_t nat_locale_factor(bool multibyte);

/// A value of type T into the bind buffer of `entry`, or out of it, whatever its alignment there. `Entry` is the
/// layer's binding, which has a `data` pointer.
template <class T, class Entry>
void nat_store(const Entry& entry, const T& value) {
    std::memcpy(entry.data, &value, sizeof value);
}

template <class T, class Entry>
T nat_load(const Entry& entry) {
    T value;
    std::memcpy(&value, entry.data, sizeof value);
    return value;
}

}  // namespace tarv::driver
