// Data attributes that are packed lists of internal texts. In plain mode they travel as they are stored; in Unicode
// mode every text inside them becomes its UTF-8 byte count (u16) and bytes, while the numbers around the texts are
// copied. Every Unicode form follows its own byte count (u32, not counting itself). Integers are big-endian.
//
//   string array    texts with their NULs (the last may lack it)  ->  number of texts u16, then each text
//   menu data       version u32, count u32, per entry a head, a text and a tail; by version head/tail are
//                   1: level u32, id u32 / flags u32;  2: level i8, id i16 / flags i8;  3: as 2 / 5 bytes
//   command strings version u32 (1), count u32, per entry 4 bytes and two texts
//   tree data       version u32 (1 or 2), records R u32, entries E u32, R records of 18 (version 1) or 22 bytes,
//                   then E entries of a byte, a text and 6 bytes
//
// The server never sends menu data, command strings or tree data; it sends string arrays.
#pragma once

#include <cstdint>

#include "display/codec.h"

namespace tarv {

void DsWriteUTF8StringArray(const uint8_t* block, int32_t length);
void DsWriteUTF8MenuData(const uint8_t* block, int32_t length);
void DsWriteUTF8CommandStrings(const uint8_t* block, int32_t length);
void DsWriteUTF8TreeData(const uint8_t* block, int32_t length);

/// A string array's Unicode form into the entry, as internal texts each with its NUL. The whole form is consumed as
/// its byte count says, even when the texts inside claim more. False when the link failed.
bool DsReadUTF8StringArray(DsAttribute& entry);

/// The trace dump of a menu-data value in internal form.
void DsDumpMenuData(const DsAttribute& entry);

}  // namespace tarv
