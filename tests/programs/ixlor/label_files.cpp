/*
 * Lays a dump out as bytes: a header, the records one after another without a count, and a closing
 * string of twenty digits.
 */
#include "label_files.h"

namespace tarv::test {

std::string dump_bytes(const Dump& dump) {
    std::string out = "L0";
    out += dump.language;
    out += dump.package;
    // These three end in a null byte, unlike the language and package before them.
    for (const std::string* text : {&dump.vrc, &dump.locale, &dump.unique_id}) out += *text + '\0';
    for (const DumpRecord& record : dump.records) {
        out += record.code + '\0';
        out += static_cast<char>(record.context);
        out += static_cast<char>(record.expired);
        out += static_cast<char>(record.height);
        out += static_cast<char>(record.length);
        out += record.text + '\0';
    }
    out += std::string("01234567890123456789") + '\0';
    return out;
}

}  // namespace tarv::test
