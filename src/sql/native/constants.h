// The typed literals of the native statement model that the statement factory makes beside the integer and real
// constants of value_expr.h.
#pragma once

#include <cstdint>
#include <string>

#include "sql/native/value_expr.h"

namespace tarv {

/// "interval " days " day".
class SQLRSNatIntervalDaysConst : public SQLRSNatValueExpr {
public:
    explicit SQLRSNatIntervalDaysConst(int32_t days) : days_(days) {}
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    int32_t days_;
};

/// "interval " seconds " second".
class SQLRSNatIntervalSecondsConst : public SQLRSNatValueExpr {
public:
    explicit SQLRSNatIntervalSecondsConst(int64_t seconds) : seconds_(seconds) {}
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    int64_t seconds_;
};

/// "timestamp 'YYYY-MM-DD hh:mm:ss'" in UTC. Seconds before 1970 or after 2^31 - 1 print as the calendar gives them,
/// with the year in as many digits as it takes.
class SQLRSNatTimestampConst : public SQLRSNatValueExpr {
public:
    explicit SQLRSNatTimestampConst(int64_t seconds) : seconds_(seconds) {}
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    int64_t seconds_;
};

/// The bytes between single quotes, each quote doubled. The text ends at its first NUL, as the database reads it.
class SQLRSNatStrConst : public SQLRSNatValueExpr {
public:
    explicit SQLRSNatStrConst(std::string bytes) : bytes_(std::move(bytes)) {}
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    std::string bytes_;
};

/// "x'" two lower-case hexadecimal digits per byte "'".
class SQLRSNatRawConst : public SQLRSNatValueExpr {
public:
    explicit SQLRSNatRawConst(std::string bytes) : bytes_(std::move(bytes)) {}
    void Print(Printer& printer, SQLRSNatPrintContext& context) const override;

private:
    std::string bytes_;
};

/// "YYYY-MM-DD hh:mm:ss" of the seconds since 1970 in UTC.
std::string sql_nat_utc_text(int64_t seconds);

}  // namespace tarv
