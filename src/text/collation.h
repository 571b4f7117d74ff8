#pragma once

#include <cstdint>

#include "text/encoding.h"

// The order of text: Unicode's root collation in the Unicode store mode, the order of the native character set
// in the classic one. Comparisons return a negative number, 0 or a positive number.

namespace tarv {

enum class CaseRule { kSensitive, kIgnore };
enum class Padding { kNone, kBlanks };

/// The order that the classic store mode uses; the Unicode store mode always collates.
enum class TextOrder { kBytes = 0, kCollating = 1 };

/// The database's order: the shorter text is padded with blanks. Returns -1, 0 or 1.
int TSSmbs_collate(tss_string a, tss_string b);

/// The language's order: no padding, and an empty text before every other.
int TSSmbs_cmp_nullsafe(tss_string a, tss_string b, TextOrder order);
int TSSmbs_casecmp_nullsafe(tss_string a, tss_string b, TextOrder order);

/// As `TSSmbs_cmp_nullsafe`, over at most `length` bytes of each.
int TSSmbs_collate_n(tss_string a, tss_string b, size_t length, TextOrder order);

/// No padding, and no rule for empty texts.
int TSSmbs_strcoll(tss_string a, tss_string b, TextOrder order);
int TSSmbs_strcasecoll(tss_string a, tss_string b, TextOrder order);

/// Whether the first `characters` characters are the same.
bool TSSmbs_equal_n(tss_string a, tss_string b, size_t characters);

/// The classic order, whatever the store mode.
int TSSmbs_ncmp(tss_string a, tss_string b, size_t length);
int TSSmbs_cmp_len(tss_string a, tss_string b, CaseRule rule);

/// A character's place in the classic order.
uint32_t TSSwc_weight(tss_char c);

/// Comparisons of weights: -1, 0 or 1.
int TSSwc_charcmp(tss_char a, tss_char b);
int TssMbsNCmp(tss_string a, tss_string b, size_t length);
int TSSmbs_weight_cmp_len(tss_string a, tss_string b, CaseRule rule);

/// The Unicode order, whatever the store mode: -1, 0 or 1. Ignoring case also ignores accents.
int ICUStringNNCmp(tss_string a, tss_string b, CaseRule rule, Padding padding);

}  // namespace tarv
