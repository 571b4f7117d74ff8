/*
 * Writes typed constants as SQL literal text, formatting numbers and times into local buffers and
 * building strings and raw bytes one byte at a time.
 */
#include "sql/native/constants.h"

#include <cinttypes>
#include <cstdio>

#include "env/time/time_zone.h"

namespace tarv {

void SQLRSNatIntervalDaysConst::Print(Printer& printer, SQLRSNatPrintContext&) const {
    // The longest text, "interval -2147483648 day", takes 24 characters, well within the buffer.
    char text[48];
    std::snprintf(text, sizeof text, "interval %d day", value_);
    printer.Print(text);
}

void SQLRSNatIntervalSecondsConst::Print(Printer& printer, SQLRSNatPrintContext&) const {
    char text[64];
    std::snprintf(text, sizeof text, "interval %" PRId64 " second", value_);
    printer.Print(text);
}

std::string sql_nat_utc_text(int64_t seconds) {
    const std::tm fields = tz_gmtime(seconds);
    char text[64];
    // std::tm counts years from 1900 and months from 0, hence the two corrections.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", fields.tm_year + 1900, fields.tm_mon + 1,
                  fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
    return text;
}

void SQLRSNatTimestampConst::Print(Printer& printer, SQLRSNatPrintContext&) const {
    const std::string text = "timestamp '" + sql_nat_utc_text(value_) + "'";
    printer.Print(text.c_str());
}

void SQLRSNatStrConst::Print(Printer& printer, SQLRSNatPrintContext&) const {
    std::string text = "'";
    for (const char byte : value_) {
        if (byte == '\0') break;
        text += byte;
        // Doubling keeps a quote from ending the literal: it's prints as 'it''s'.
        if (byte == '\'') text += '\'';
    }
    text += '\'';
    printer.Print(text.c_str());
}

void SQLRSNatRawConst::Print(Printer& printer, SQLRSNatPrintContext&) const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text = "x'";
    for (const char byte : value_) {
        // A plain char may be signed, and a negative value would index before kDigits. Byte 0xE4
        // gives digits 14 and 4, so "e4". Unlike in the string literal, a zero byte does not stop
        // the loop and prints as "00".
        const auto value = static_cast<unsigned char>(byte);
        text += kDigits[value >> 4];
        text += kDigits[value & 0xF];
    }
    text += '\'';
    printer.Print(text.c_str());
}

}  // namespace tarv
