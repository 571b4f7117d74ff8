#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "driver/framework/sql/sql_request.h"
#include "util/calendar.h"

// Values between the framework's row form and the host variables of the runtime, and the date, time and RAW text
// forms that Informix columns hold.

namespace tarv::driver {

/// Three bytes become four characters of the RAW alphabet; a last one or two bytes are padded with blanks.
std::string inf_raw_encode(std::string_view bytes);
/// Decodes into `out`, which takes as many bytes as the text holds; false for a character outside the alphabet.
bool inf_raw_decode(std::string_view text, std::span<char> out);

/// The Informix date of a day number, which counts from 31 December 1899. Day 0, the empty date, is 1 January 0001,
/// which leaves day 1 without a date of its own. Nothing, with `dbs_errno` 205 after a log message, outside 2 to
/// 31 December 9999.
std::optional<int32_t> inf_date_from_days(al_daynum day);
/// The day number of an Informix date: 0 for 1 January 0001, -1 for a date that no calendar has.
al_daynum inf_date_to_days(int32_t date);

/// "YYYY-MM-DD HH:MM:SS" of seconds since 1970, UTC; nothing for a negative number.
std::optional<std::string> inf_utc_to_text(int64_t seconds);
/// The seconds of that text; nothing for another text.
std::optional<int64_t> inf_text_to_utc(std::string_view text);

/// Fills the host variable of an input value, or of the lowest or highest value of its type. `host_type` is the
/// variable's. 0, or -1 with `dbs_errno` set.
int inf_fill_input(const qdb_var& variable, int16_t host_type, std::span<char> host);

/// Stores a fetched host value in the output's row form. 0, or -1 with `dbs_errno` set.
int inf_fill_output(const qdb_output& output, int16_t host_type, std::string_view host);

}  // namespace tarv::driver
