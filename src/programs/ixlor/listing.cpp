/*
 * Prints a label dump or a label index as text, with a line for each header, VRC and label. Both
 * list functions open the file and hand a reader callbacks that print through one Listing, whose
 * VRC table has to be filled before labels refer to it by number. The listing goes to standard
 * output and complaints to standard error; an odd value in a label is reported and its line is
 * still printed.
 */
#include "programs/ixlor/listing.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "builtins/labels/index_walk.h"
#include "builtins/labels/label_dump.h"
#include "util/lookup_keys.h"

namespace tarv {
namespace {

// The key and the text are only borrowed from the reader's record, so a line has to be printed
// within the callback that made it.
struct LabelLine {
    std::string label_code;
    uint32_t context;
    std::string_view lookup_key;
    uint8_t expired;
    LabelRecord record;
    uint16_t weight;          // a dump's is the text's width; an index keeps its low byte
    const std::string* text;  // only in the dump listing
};

class Listing {
public:
    void add_vrc(std::string name, std::string_view unique_id) {
        std::printf("VRC=\"%s\"\tUniqueId=\"%.*s\"\n", name.c_str(), static_cast<int>(unique_id.size()),
                    unique_id.data());
        // Moved only after the name was printed. The position in the table is the number label
        // records use.
        vrcs_.push_back(std::move(name));
    }

    void print(const LabelLine& line) const {
        // Another value, such as 7, is shown as 7(UNKNOWN).
        std::string expired = line.expired == 1 ? "YES" : line.expired == 2 ? "NO" : "";
        if (expired.empty()) {
            expired = std::to_string(line.expired) + "(UNKNOWN)";
            std::fputs("*** ERROR DETECTED:\tunknown Expired value\n", stderr);
        }
        // Stays in the line when the record's number lies outside the table.
        std::string vrc = " ERROR ";
        if (line.record.vrc < vrcs_.size())
            vrc = vrcs_[line.record.vrc];
        else
            std::fputs("*** ERROR DETECTED:\tVRC index out of dims\n", stderr);
        std::printf(
            "LabelCode=\"%s\"\tContextCode=%u\tLookupKey=\"%.*s\"\tExpired=%s\tHeight=%u\tLength=%u\tWeight=%u"
            "\tVRC=\"%s\"\tOffset=0x%08X\tSize=%u",
            line.label_code.c_str(), line.context, static_cast<int>(line.lookup_key.size()), line.lookup_key.data(),
            expired.c_str(), line.record.height, line.record.length, line.weight, vrc.c_str(), line.record.offset,
            line.record.size);
        if (line.text) std::printf("\tLabel=\"%s\"", escaped_label_text(*line.text).c_str());
        std::putchar('\n');
    }

private:
    std::vector<std::string> vrcs_;
};

void print_language_line(char language, std::string_view package, std::string_view vrc, std::string_view locale) {
    // The fields are views that need not end in a null, so each is printed with its length; the
    // package is cut to two characters.
    std::printf("Language=\"%.*s\"\tPackage=\"%.*s\"\tVRC=\"%.*s\"\tTssLocale=\"%.*s\"\n", 1, &language,
                static_cast<int>(std::min<size_t>(package.size(), 2)), package.data(), static_cast<int>(vrc.size()),
                vrc.data(), static_cast<int>(locale.size()), locale.data());
}

}  // namespace

// Makes a label fit on one line: a line break becomes % and a real % is doubled, so "50%" followed
// by a break gives "50%%%".
std::string escaped_label_text(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            out += '%';
        } else if (c == '%') {
            out += "%%";
        } else if (static_cast<uint8_t>(c) == 0x9B) {
            // The byte 0x9B takes the three bytes after it along unchanged, even a % or a line
            // break among them. At the end of the text the missing ones are filled with x: 0x9B
            // and "A" come out followed by "xx".
            const size_t present = std::min<size_t>(3, text.size() - i - 1);
            out += text.substr(i, present + 1);
            out.append(3 - present, 'x');
            // Skips the bytes just copied; the loop itself steps over the 0x9B.
            i += present;
        } else {
            out += c;
        }
    }
    return out;
}

bool list_label_dump(const std::string& path) {
    StreamPtr dump = sopen(path, "rb");
    if (!dump) {
        std::fprintf(stderr, "could not open file \"%s\"\n", path.c_str());
        return false;
    }
    Listing listing;
    const auto header = [&](const DumpHeader& h) {
        print_language_line(h.language, h.package, h.vrc, h.locale);
        listing.add_vrc(h.vrc, h.unique_id);
        return true;
    };
    const auto label = [&](const DumpLabel& l) {
        // A dump adds a single VRC, so its labels all have number 0. The record keeps only the low
        // byte of the weight, which is why the full value is passed separately.
        const LabelRecord record{l.height, l.length, static_cast<uint8_t>(l.weight), 0, l.offset, l.size};
        listing.print({l.label_code, l.context, l.lookup_key, l.expired, record, l.weight, &l.text});
        return true;
    };
    const bool ok = ixlor_read_labeldump_from_stream(*dump, header, label);
    sclose(dump);
    // Lines printed before the failure stay in the output.
    if (!ok) std::fprintf(stderr, "ixlor_read_labeldump_from_stream failed for file \"%s\"\n", path.c_str());
    return ok;
}

bool list_label_index(const std::string& path, bool verbose) {
    StreamPtr index = sopen(path, "rb");
    if (!index) {
        std::fprintf(stderr, "could not open file \"%s\"\n", path.c_str());
        return false;
    }
    Listing listing;
    IndexWalkCallbacks callbacks;
    callbacks.header = [](const FileHeader& h) {
        print_language_line(h.language, h.package, h.vrc, h.locale);
        return true;
    };
    callbacks.vrc = [&](const VrcRecord& vrc, std::string_view unique_id) {
        listing.add_vrc(vrc.name, unique_id);
        return true;
    };
    callbacks.label = [&](const IndexLabel& l) {
        // The label code and context are worked out from the lookup key, as the index label is not
        // asked for them.
        const LabelIdentity identity = label_lookupkey_unhash(l.lookup_key);
        // The 2 makes each index label show as not expired, and the null text leaves out the Label
        // field.
        listing.print({identity.label_code, identity.context, l.lookup_key, 2, l.record, l.record.weight, nullptr});
        return true;
    };
    const bool ok = ixlor_read_index_from_stream(*index, callbacks, verbose);
    sclose(index);
    if (!ok) std::fprintf(stderr, "ixlor_read_index_from_stream failed for file \"%s\"\n", path.c_str());
    return ok;
}

}  // namespace tarv
