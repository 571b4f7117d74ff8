/*
 * Turns the base-10000 digit groups of a binary numeric into plain decimal text, trimming the
 * zeros that the groups bring along.
 */
#include "standins/postgres/numeric_text.h"

#include <algorithm>

#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::postgres {

std::string numeric_text(std::string_view bytes) {
    ByteReader in(bytes);
    const auto count = in.read<int16_t>();
    const auto weight = in.read<int16_t>();
    const auto sign = in.read<uint16_t>();
    const auto scale = in.read<int16_t>();
    if (sign == 0xC000) return "NaN";
    if (sign == 0xD000) return "Infinity";
    if (sign == 0xF000) return "-Infinity";
    std::string whole, fraction;
    // Groups up to the weight are whole: 1, 2345, 6780 with weight 1 and scale 3 give "00012345"
    // and "6780", in the end 12345.678.
    for (int i = 0; i < count; ++i) {
        const int group = in.read<int16_t>();
        const char digits[] = {static_cast<char>('0' + group / 1000), static_cast<char>('0' + group / 100 % 10),
                               static_cast<char>('0' + group / 10 % 10), static_cast<char>('0' + group % 10)};
        (i <= weight ? whole : fraction).append(digits, 4);
    }
    // Zero groups at the end are not sent: 1000000 is the single group 100 with weight 1.
    for (int i = count; i <= weight; ++i) whole += "0000";
    // Weight -2 puts one empty group behind the point: 1234 becomes 0.00001234.
    for (int i = weight + 1; i < 0; ++i) fraction.insert(0, "0000");
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.empty()) whole = "0";
    fraction.resize(std::max<int>(scale, 0), '0');
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string text = (sign == 0x4000 && (whole != "0" || !fraction.empty()) ? "-" : "") + whole;
    return fraction.empty() ? text : text + "." + fraction;
}

}  // namespace tarv::postgres
