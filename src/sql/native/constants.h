// The typed literals of the native statement model that the statement factory makes beside the integer and real
// constants of value_expr.h.
#pragma once

#include <cstdint>
#include <string>

#include "sql/native/value_expr.h"

namespace tarv {

/// "interval " days " day".
class SQLRSNatIntervalDaysConst : public SQLRSNatLiteral<int32_t> {
public:
    using SQLRSNatLiteral::SQLRSNatLiteral;
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;
};

/// "interval " seconds " second".
class SQLRSNatIntervalSecondsConst : public SQLRSNatLiteral<int64_t> {
public:
    using SQLRSNatLiteral::SQLRSNatLiteral;
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;
};

/// "timestamp 'YYYY-MM-DD hh:mm:ss'" in UTC. Seconds before 1970 or after 2^31 - 1 print as the calendar gives them,
/// with the year in as many digits as it takes.
class SQLRSNatTimestampConst : public SQLRSNatLiteral<int64_t> {
public:
    using SQLRSNatLiteral::SQLRSNatLiteral;
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;
};

/// The bytes between single quotes, each quote doubled. The text ends at its first NUL, as the database reads it.
class SQLRSNatStrConst : public SQLRSNatLiteral<std::string> {
public:
    using SQLRSNatLiteral::SQLRSNatLiteral;
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;
};

/// "x'" two lower-case hexadecimal digits per byte "'".
class SQLRSNatRawConst : public SQLRSNatLiteral<std::string> {
public:
    using SQLRSNatLiteral::SQLRSNatLiteral;
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;
};

/// "YYYY-MM-DD hh:mm:ss" of the seconds since 1970 in UTC.
std::string sql_nat_utc_text(int64_t seconds);

}  // namespace tarv
