#pragma once

// Taxware's AVP product as the bridge calls it: the entry points of its tax library "avptax" and its ZIP library
// "avpzip", and the places of the three records that pass between them. Integers are little-endian, texts are
// blank-padded without a NUL.

#include <cstddef>
#include <cstdint>

#include "platform/export.h"

extern "C" {
/// Non-zero once the tax library is open.
TARV_EXPORT int32_t AVPTAXOPEN();
/// Non-zero once it is closed.
TARV_EXPORT int32_t AVPTAXCLOSE();
/// Calculates the tax of a tax record (kTaxRecordSize bytes) in the jurisdictions of a jurisdiction record
/// (kJurisdictionRecordSize bytes); `selection` is 51.
TARV_EXPORT void AVPTAXCMN(char* tax, int32_t selection, char* jurisdiction);
/// Reports the last failure of the files; `unit` is 0.
TARV_EXPORT void AVPTAX_IO_ERR(int32_t unit);
/// 0 once the ZIP library is open; `mode` is 3.
TARV_EXPORT int32_t ZIPOPEN(int32_t mode);
/// 0 once it is closed.
TARV_EXPORT int32_t ZIPCLOSE();
/// Looks up the address of a ZIP record (kZipRecordSize bytes) and fills its completion code and rows.
TARV_EXPORT void ZIP020(char* record);
}

namespace tarv::tax::avp {

inline constexpr int32_t kTaxSelection = 51;
inline constexpr int32_t kZipOpenMode = 3;

namespace zip {
inline constexpr size_t kRecordSize = 23448;
inline constexpr size_t kAction = 0, kState = 4, kCode = 6, kCity = 15, kCompletion = 44, kRows = 48;
inline constexpr size_t kStateWidth = 2, kCodeWidth = 9, kCityWidth = 29;
inline constexpr size_t kRowSize = 78, kMaxRows = 300;
/// Places within a row.
inline constexpr size_t kRowState = 0, kRowCode = 2, kRowGeo = 12, kRowCity = 22, kRowCountyCode = 48,
                        kRowCountyName = 51, kRowIndicator = 77;
inline constexpr size_t kRowStateWidth = 2, kRowCodeWidth = 5, kRowGeoWidth = 2, kRowCityWidth = 26,
                        kRowCountyCodeWidth = 3, kRowCountyNameWidth = 26;
inline constexpr int32_t kFound = 0, kSeveralCounties = 29;
}  // namespace zip

namespace jurisdiction {
inline constexpr size_t kRecordSize = 356;
/// The four address groups: ship-to, order origin (point of order), ship-from, order acceptance, as the data
/// fields 6-9, 10-13, 14-17 and 18-21 fill them.
inline constexpr size_t kShipTo = 48, kOrderOrigin = 3, kShipFrom = 138, kOrderAcceptance = 93;
inline constexpr size_t kGroupState = 0, kGroupName = 5, kGroupZip = 31, kGroupGeo = 36;
inline constexpr size_t kGroupStateWidth = 5, kGroupNameWidth = 26, kGroupZipWidth = 5, kGroupGeoWidth = 9;
inline constexpr size_t kFirstIndicator = 225, kSecondIndicator = 226, kResultIndicator = 236;
inline constexpr size_t kZeroFrom = 324, kZeroTo = 348;
/// The completion code, then the return codes of order origin, order acceptance, ship-to and ship-from, by the
/// product's names.
inline constexpr size_t kCompletion = 324, POOJurRC = 328, POAJurRC = 332, ShpToJurRC = 336, ShpFrJurRC = 340;
inline constexpr int32_t kSeeCodes = 99;
}  // namespace jurisdiction

namespace tax {
inline constexpr size_t kRecordSize = 1152;
inline constexpr int kLevels = 8;
inline constexpr size_t kLineAmount = 144, kSecondAmount = 168, kThirdAmount = 240;
inline constexpr size_t kEnhancedMark = 256, kSmallInteger = 257, kInteger = 260;
inline constexpr size_t kProductCode = 264, kText30 = 462, kText31 = 739, kText32 = 528, kText33 = 452;
inline constexpr size_t kFlag34 = 838, kText35 = 719, kText35Copy = 699, kFlag36 = 318, kText37 = 789;
inline constexpr size_t kOverrideAmount = 328, kOverrideRate = 336, kOverrideStep = 16;
inline constexpr size_t kEnhancedFlag = 301, kEnhancedFlagsFrom = 303, kEnhancedFlagsTo = 309;
inline constexpr size_t kCode55 = 589, kCode55Width = 2, kCode56 = 597, kCode56Width = 25, kCode56Step = 25;
inline constexpr size_t kCode54 = 1066, kRequestFlag = 1067, kRequestKind = 1068;
inline constexpr size_t kCompletion = 840, kAmounts = 896, kRates = 960, kReturnedText = 622, kReturnedWidth = 25;
/// The room of each text, up to the next place that is used.
inline constexpr size_t kProductCodeWidth = 37, kText30Width = 66, kText31Width = 50, kText32Width = 61,
                        kText33Width = 10, kText35Width = 20, kText37Width = 49;
inline constexpr size_t kZeroRanges[][2] = {{144, 256}, {257, 258}, {260, 264}, {292, 296}, {309, 327},
                                            {328, 456}, {548, 552}, {840, 892}, {896, 1056}};
}  // namespace tax

}  // namespace tarv::tax::avp
