#include "sql/wire/tokens.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "sql/wire/token_string.h"

namespace tarv {

namespace {

struct TokenName {
    int16_t code;
    std::string_view name;
};

constexpr TokenName kTokenNames[] = {
    {SQLNWTPacketForStmt, "SQLNWTPacketForStmt"},
    {SQLNWTPacketForSession, "SQLNWTPacketForSession"},
    {SQLNWTPacketForDriver, "SQLNWTPacketForDriver"},
    {SQLNWTLanguageLevel, "SQLNWTLanguageLevel"},
    {SQLNWTPacketPrepare, "SQLNWTPacketPrepare"},
    {SQLNWTPacketAttach, "SQLNWTPacketAttach"},
    {SQLNWTPacketBindParams, "SQLNWTPacketBindParams"},
    {SQLNWTPacketSetTimeOut, "SQLNWTPacketSetTimeOut"},
    {SQLNWTPacketSetMaxRows, "SQLNWTPacketSetMaxRows"},
    {SQLNWTPacketExec, "SQLNWTPacketExec"},
    {SQLNWTPacketFetch, "SQLNWTPacketFetch"},
    {SQLNWTPacketBreak, "SQLNWTPacketBreak"},
    {SQLNWTPacketClose, "SQLNWTPacketClose"},
    {SQLNWTPacketDestroy, "SQLNWTPacketDestroy"},
    {SQLNWTPacketSkipRows, "SQLNWTPacketSkipRows"},
    {SQLNWTMissingDDs, "SQLNWTMissingDDs"},
    {SQLNWTHandlePendingPackets, "SQLNWTHandlePendingPackets"},
    {SQLNWTDiagRec, "SQLNWTDiagRec"},
    {SQLNWTStmtNotCreated, "SQLNWTStmtNotCreated"},
    {SQLNWTStmtPrepared, "SQLNWTStmtPrepared"},
    {SQLNWTStmtAttached, "SQLNWTStmtAttached"},
    {SQLNWTStmtExecuted, "SQLNWTStmtExecuted"},
    {SQLNWTNull, "SQLNWTNull"},
    {SQLNWTTerminator, "SQLNWTTerminator"},
    {SQLNWTAscending, "SQLNWTAscending"},
    {SQLNWTDescending, "SQLNWTDescending"},
    {SQLNWTColumnId, "SQLNWTColumnId"},
    {SQLNWTCountStar, "SQLNWTCountStar"},
    {SQLNWTCount, "SQLNWTCount"},
    {SQLNWTMin, "SQLNWTMin"},
    {SQLNWTMax, "SQLNWTMax"},
    {SQLNWTSum, "SQLNWTSum"},
    {SQLNWTAvg, "SQLNWTAvg"},
    {SQLNWTTrimLeading, "SQLNWTTrimLeading"},
    {SQLNWTTrimTrailing, "SQLNWTTrimTrailing"},
    {SQLNWTTrimBoth, "SQLNWTTrimBoth"},
    {SQLNWTAll, "SQLNWTAll"},
    {SQLNWTDistinct, "SQLNWTDistinct"},
    {SQLNWTTypeString, "SQLNWTTypeString"},
    {SQLNWTTypeInteger, "SQLNWTTypeInteger"},
    {SQLNWTTypeReal, "SQLNWTTypeReal"},
    {SQLNWTTypeDate, "SQLNWTTypeDate"},
    {SQLNWTTypeTimeStamp, "SQLNWTTypeTimeStamp"},
    {SQLNWTTypeIntervalDays, "SQLNWTTypeIntervalDays"},
    {SQLNWTTypeIntervalSeconds, "SQLNWTTypeIntervalSeconds"},
    {SQLNWTTypeRaw, "SQLNWTTypeRaw"},
    {SQLNWTJoinTypeInner, "SQLNWTJoinTypeInner"},
    {SQLNWTJoinTypeLeft, "SQLNWTJoinTypeLeft"},
    {SQLNWTJoinTypeRight, "SQLNWTJoinTypeRight"},
    {SQLNWTJoinTypeFull, "SQLNWTJoinTypeFull"},
    {SQLNWTDateTimeYear, "SQLNWTDateTimeYear"},
    {SQLNWTDateTimeMonth, "SQLNWTDateTimeMonth"},
    {SQLNWTDateTimeDay, "SQLNWTDateTimeDay"},
    {SQLNWTDateTimeHour, "SQLNWTDateTimeHour"},
    {SQLNWTDateTimeMinute, "SQLNWTDateTimeMinute"},
    {SQLNWTDateTimeSecond, "SQLNWTDateTimeSecond"},
    {SQLNWTResultSet, "SQLNWTResultSet"},
    {SQLNWTEndOfSet, "SQLNWTEndOfSet"},
    {SQLNWTNrRowsProcessed, "SQLNWTNrRowsProcessed"},
    {SQLNWTRSProject, "SQLNWTRSProject"},
    {SQLNWTRSPrepare, "SQLNWTRSPrepare"},
    {SQLNWTRSSort, "SQLNWTRSSort"},
    {SQLNWTRSGroup, "SQLNWTRSGroup"},
    {SQLNWTRSFilter, "SQLNWTRSFilter"},
    {SQLNWTRSConstLeftOuterJoin, "SQLNWTRSConstLeftOuterJoin"},
    {SQLNWTRSJoin, "SQLNWTRSJoin"},
    {SQLNWTRSTable, "SQLNWTRSTable"},
    {SQLNWTRSUnion, "SQLNWTRSUnion"},
    {SQLNWTRSHints, "SQLNWTRSHints"},
    {SQLNWTETDelete, "SQLNWTETDelete"},
    {SQLNWTETUpdate, "SQLNWTETUpdate"},
    {SQLNWTSCAnd, "SQLNWTSCAnd"},
    {SQLNWTSCOr, "SQLNWTSCOr"},
    {SQLNWTSCNot, "SQLNWTSCNot"},
    {SQLNWTSCEquals, "SQLNWTSCEquals"},
    {SQLNWTSCNotEquals, "SQLNWTSCNotEquals"},
    {SQLNWTSCLessThan, "SQLNWTSCLessThan"},
    {SQLNWTSCLessThanOrEquals, "SQLNWTSCLessThanOrEquals"},
    {SQLNWTSCGreaterThan, "SQLNWTSCGreaterThan"},
    {SQLNWTSCGreaterThanOrEquals, "SQLNWTSCGreaterThanOrEquals"},
    {SQLNWTSCBetween, "SQLNWTSCBetween"},
    {SQLNWTSCInSet, "SQLNWTSCInSet"},
    {SQLNWTSCLikeRegexp, "SQLNWTSCLikeRegexp"},
    {SQLNWTSCInSubquery, "SQLNWTSCInSubquery"},
    {SQLNWTSCExists, "SQLNWTSCExists"},
    {SQLNWTSCIsNull, "SQLNWTSCIsNull"},
    {SQLNWTSCLikeAnsi, "SQLNWTSCLikeAnsi"},
    {SQLNWTVEAdd, "SQLNWTVEAdd"},
    {SQLNWTVESubtract, "SQLNWTVESubtract"},
    {SQLNWTVEMultiply, "SQLNWTVEMultiply"},
    {SQLNWTVEDivide, "SQLNWTVEDivide"},
    {SQLNWTVEModulo, "SQLNWTVEModulo"},
    {SQLNWTVEConcatenate, "SQLNWTVEConcatenate"},
    {SQLNWTVESubstr, "SQLNWTVESubstr"},
    {SQLNWTVETrim, "SQLNWTVETrim"},
    {SQLNWTVEIndexing, "SQLNWTVEIndexing"},
    {SQLNWTVEReinterpretCast, "SQLNWTVEReinterpretCast"},
    {SQLNWTVEColRef, "SQLNWTVEColRef"},
    {SQLNWTVEParameterRef, "SQLNWTVEParameterRef"},
    {SQLNWTVEScalarSubquery, "SQLNWTVEScalarSubquery"},
    {SQLNWTVEStringConst, "SQLNWTVEStringConst"},
    {SQLNWTVEIntegerConst, "SQLNWTVEIntegerConst"},
    {SQLNWTVERealConst, "SQLNWTVERealConst"},
    {SQLNWTVEDateConst, "SQLNWTVEDateConst"},
    {SQLNWTVETimeStampConst, "SQLNWTVETimeStampConst"},
    {SQLNWTVERawConst, "SQLNWTVERawConst"},
    {SQLNWTVESimpleCase, "SQLNWTVESimpleCase"},
    {SQLNWTVETextContent, "SQLNWTVETextContent"},
    {SQLNWTVEPTFunc, "SQLNWTVEPTFunc"},
    {SQLNWTVESearchedCase, "SQLNWTVESearchedCase"},
    {SQLNWTVECoalesce, "SQLNWTVECoalesce"},
    {SQLNWTVEConvertTZ, "SQLNWTVEConvertTZ"},
    {SQLNWTVECast, "SQLNWTVECast"},
    {SQLNWTVEExtract, "SQLNWTVEExtract"},
    {SQLNWTVEUpper, "SQLNWTVEUpper"},
    {SQLNWTVELower, "SQLNWTVELower"},
    {SQLNWTVEMLOneLang, "SQLNWTVEMLOneLang"},
    {SQLNWTVEMLLangOf, "SQLNWTVEMLLangOf"},
    {SQLNWTVEMLCheckInLang, "SQLNWTVEMLCheckInLang"},
    {SQLNWTIndexHints, "SQLNWTIndexHints"},
    {SQLNWTNoIndexHints, "SQLNWTNoIndexHints"},
    {SQLNWTHintsArrayFetchingEnabled, "SQLNWTHintsArrayFetchingEnabled"},
    {SQLNWTHintsArrayFetchingDisabled, "SQLNWTHintsArrayFetchingDisabled"},
    {SQLNWTHintsArrayFetchingSize, "SQLNWTHintsArrayFetchingSize"},
    {SQLNWTHintsOrdered, "SQLNWTHintsOrdered"},
    {SQLNWTHintsStringHint, "SQLNWTHintsStringHint"},
    {SQLNWTHintsRowModeAllRows, "SQLNWTHintsRowModeAllRows"},
    {SQLNWTHintsRowModeFirstRows, "SQLNWTHintsRowModeFirstRows"},
    {SQLNWTHintsNoHints, "SQLNWTHintsNoHints"},
};

static_assert(std::size(kTokenNames) == 129);
static_assert(std::ranges::is_sorted(kTokenNames, {}, &TokenName::code));

}  // namespace

std::optional<std::string_view> sql_token_name(int32_t code) {
    const auto found =
        std::ranges::lower_bound(kTokenNames, code, {}, [](const TokenName& t) { return int32_t{t.code}; });
    if (found == std::end(kTokenNames) || found->code != code) return std::nullopt;
    return found->name;
}

}  // namespace tarv
