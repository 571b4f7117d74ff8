/*
 * Turns the lines of a package's domain source into records in the dictionary's memory, and finds
 * a domain in such a record by name. The reader gathers attributes in one pending domain, which is
 * completed and reset at the end of its D block. Until then its texts are views into the source,
 * so the source must outlive the reading. Within a block the order of lines matters: the type has
 * to come before the case rule and the elements, which depend on it. The finished list is sorted
 * by name, and the lookup relies on that.
 */
#include "db/dictionary/domain_file.h"

#include <algorithm>
#include <unordered_set>

#include "db/common/blob_locator.h"
#include "db/dictionary/store.h"
#include "env/log/log.h"
#include "env/texts/error_texts.h"
#include "text/encoding.h"
#include "text/locale.h"
#include "text/store_mode.h"

namespace tarv {
namespace {

// The limits on texts count bytes, and longer input is cut, not refused. Languages beyond the
// limit get no list, so their texts in the element lines stay unread.
constexpr size_t kMaxLanguages = 31;
constexpr size_t kMaxErrorCode = 31;
constexpr size_t kMaxFormat = 255;
constexpr size_t kMaxKeyword = 16;
constexpr size_t kMaxElementText = 256;
constexpr size_t kElementNumberLength = 3;
constexpr char kFieldSeparator = '~';
constexpr char kWideLead = '\x9B';
constexpr size_t kWideSize = 4;
constexpr uint32_t kBitsInSet = 32;

// What a type letter stands for; `length` is the value's size in bytes, 0 where the letter alone
// does not fix it.
struct TypeLetter {
    char letter;
    ColumnType type;
    int16_t length;
};

constexpr TypeLetter kTypeLetters[] = {
    {'b', QDM_CHAR, 1},     {'B', QDM_CHAR, 1},     {'i', QDM_SHORT, 2},  {'l', QDM_LONG, 4},
    {'f', QDM_FLOAT, 4},    {'d', QDM_DOUBLE, 8},   {'s', QDM_STRING, 0}, {'t', QDM_DATE, 4},
    {'k', QDM_TIME, 4},     {'u', QDM_LONG_U, 4},   {'v', QDM_LONG_V, 4}, {'e', QDM_ENUM, 1},
    {'p', QDM_BSET, 4},     {'c', QDM_COMBINED, 0}, {'r', QDM_RAW, 0},    {'o', QDM_BLOB, BlobLocator::kLength},
    {'m', QDM_MBSTRING, 4},
};

/// Takes one field of an element line with its separator. What does not fit in `limit` bytes is dropped.
std::string take_element_field(std::string_view& rest, size_t limit) {
    std::string field;
    bool full = false;
    while (!rest.empty() && rest.front() != kFieldSeparator) {
        // Dropping the backslash here, after the loop has tested for the separator, lets an
        // escaped `~` through as data: `a\~b~` gives `a~b`.
        if (rest.starts_with("\\~") || rest.starts_with("\\\\")) rest.remove_prefix(1);
        // The lead byte and the three after it are taken as one unit, so the limit cannot split
        // them and a `~` among them does not end the field.
        const bool wide = rest.front() == kWideLead && rest.size() >= kWideSize &&
                          rest.substr(1, kWideSize - 1).find('\0') == std::string_view::npos;
        const size_t size = wide ? kWideSize : 1;
        // Once something has not fitted, nothing later is added, even if it is shorter. With a
        // limit of 16 and 14 bytes taken, a 4-byte unit is dropped and so is a single byte after
        // it.
        full = full || field.size() + size > limit;
        if (!full) field += rest.substr(0, size);
        rest.remove_prefix(size);
    }
    if (!rest.empty()) rest.remove_prefix(1);
    return std::string(without_trailing_blanks(field));
}

// Serves one source file: the pending domain and the pool of shared texts both belong to a single
// pass through `read_all`.
class DomainReader {
public:
    explicit DomainReader(SourceFile& source) : source_(source), memory_(dictionary_store()->memory) {}

    std::span<const qpd_domain> read_all() {
        std::vector<qpd_domain> domains;
        // Attributes ahead of the first D line go into the pending domain as well, so the first
        // domain starts with them.
        read_attributes();
        while (source_.at('D')) {
            source_.take_lines(1);
            read_attributes();
            domains.push_back(finish_domain());
        }
        source_.warn_of_unread("D");
        // `find` needs this order for its binary search. A stable sort keeps domains of equal name
        // in file order, so the first of them is the one found.
        std::ranges::stable_sort(domains, {}, &qpd_domain::name);
        return memory_.copy(domains);
    }

private:
    // Consumes lines up to the first that is not an attribute. Each key is tried as a text, then
    // as a number, then as structure; a key that none of them knows is passed over without a
    // message.
    void read_attributes() {
        while (source_.at(SourceLine::kAttributeTag)) {
            const SourceLine& line = source_.take_lines(1).front();
            line_number_ = line.number;
            if (!read_text(line) && !read_number(line)) read_structure(line);
        }
    }

    // Tells whether the key was one of the texts, and stops at the first match. The stored views
    // still point into the source; `finish_domain` replaces them with copies.
    bool read_text(const SourceLine& line) {
        const auto take = [&](std::string_view key, std::string_view& text, size_t limit) {
            if (line.key_is(key)) text = line.value().substr(0, limit);
            return line.key_is(key);
        };
        return take("DM", domain_.dom_err, kMaxErrorCode) || take("IF", domain_.iformat, kMaxFormat) ||
               take("IL", domain_.ilchar, kMaxFormat) || take("L", domain_.lechar, kMaxFormat) ||
               take("O", domain_.oformat, kMaxFormat);
    }

    bool read_number(const SourceLine& line) {
        const auto take = [&]<typename Number>(std::string_view key, Number& number) {
            if (line.key_is(key)) number = static_cast<Number>(line.integer());
            return line.key_is(key);
        };
        return take("DIGA", domain_.diga) || take("DIGV", domain_.digv) || take("DIV", domain_.div) ||
               take("P", domain_.p) || take("RN", domain_.rn);
    }

    void read_structure(const SourceLine& line) {
        if (line.key_is("N")) {
            // The size that the package code has after the assignment marks where the name proper
            // begins.
            domain_.package = line.value();
            domain_.name = line.value().substr(domain_.package.size());
        } else if (line.key_is("T")) {
            read_type(line);
        } else if (line.key_is("CL")) {
            read_length(line);
        } else if (line.key_is("CO")) {
            // Takes effect just when a string type has been read before it; otherwise the line is
            // consumed and ignored.
            if (is_string_type(domain_.type)) domain_.convert = line.letter();
        } else if (line.key_is("A")) {
            domain_.adjust = line.letter();
        } else if (line.key_is("RA")) {
            if (!line.value().empty()) compile_range(line.value());
        } else if (line.key_is("B")) {
            // The count says how many of the following lines are elements. A negative count is
            // taken as 0, since the cast to size_t would make it huge.
            read_elements(source_.take_lines(static_cast<size_t>(std::max(line.integer(), 0))));
        }
    }

    void read_type(const SourceLine& line) {
        const TypeLetter* const found = std::ranges::find(kTypeLetters, line.letter(), &TypeLetter::letter);
        const TypeLetter type = found == std::end(kTypeLetters) ? TypeLetter{0, QDM_NO_TYPE, 0} : *found;
        domain_.type = type.type;
        // Strings and raw values keep the length they have, so their CL line may stand before or
        // after the type. For other types this overwrites it, and an unknown letter sets it to 0.
        if (type.type != QDM_STRING && type.type != QDM_RAW) domain_.clen = type.length;
        if (type.type == QDM_CHAR) domain_.adjust = type.letter == 'B';
        // The language codes follow the type letter directly: `eDE` declares an enumeration with
        // texts in languages D and E, in that order.
        if (is_enumerated_type(type.type)) languages_ = line.value().substr(1, kMaxLanguages);
    }

    void read_length(const SourceLine& line) {
        const int32_t length = line.integer();
        // A length that int16_t cannot hold becomes 0 instead of wrapping: 40000 is stored as 0.
        // The warning below is then given too, and it shows the number as read.
        domain_.clen = static_cast<int16_t>(length > INT16_MAX ? 0 : std::max(length, INT16_MIN));
        if (domain_.clen > 0) return;
        warn("CLEN",
             formatted("WARNING: invalid string len for %s (CLEN): %d", domain_.qualified_name().c_str(), length));
    }

    void compile_range(std::string_view text) {
        // A faulty expression is just logged, so the caller's error number is put back at the end
        // and loading the domain does not seem to have failed.
        const int32_t error_before = qdm_errno;
        domain_.range_text = text;
        domain_.range = yy_compile(text, [this](size_t size) { return memory_.allocate(size); });
        if (expr_err() != 0) {
            warn("Invalid range expression",
                 formatted("domain: %s, range expression: %s, error %d", domain_.qualified_name().c_str(),
                           std::string(text).c_str(), expr_err()));
        }
        qdm_errno = error_before;
    }

    // After one tag character a line holds a three-digit number, the keyword, and one text per
    // language. With two languages, `003OPEN~Open~Offen~` behind the tag gives both lists value 3
    // and keyword OPEN, with the texts Open and Offen. Texts missing at the end of a line come out
    // empty.
    void read_elements(std::span<const SourceLine> lines) {
        std::vector<qpd_enum_lang> lists(languages_.size());
        std::vector<std::vector<qpd_enum_element>> elements(languages_.size());
        for (const SourceLine& line : lines) {
            const std::string_view number = line.text.substr(1, kElementNumberLength);
            const int32_t value = element_value(leading_decimal(number));
            std::string_view rest = line.text.substr(1 + number.size());
            const std::string_view keyword = share(take_element_field(rest, kMaxKeyword));
            for (size_t i = 0; i < lists.size(); ++i) {
                const std::string_view text = share(take_element_field(rest, kMaxElementText));
                lists[i].longest_text = std::max(lists[i].longest_text, static_cast<uint16_t>(text.size()));
                elements[i].push_back({keyword, text, value});
            }
        }
        for (size_t i = 0; i < lists.size(); ++i) {
            lists[i].language = languages_[i];
            lists[i].elements = memory_.copy(elements[i]);
        }
        domain_.languages = memory_.copy(lists);
    }

    // Enumerations use the number itself. In a set, element 1 gives 1, element 5 gives 16, and
    // element 33 wraps round to 1. The arithmetic is unsigned, so the subtraction is defined for 0
    // as well.
    int32_t element_value(int32_t number) const {
        if (domain_.type != QDM_BSET) return number;
        // Element 000 wraps to bit 31, as 032 does, on purpose: set values stored in tables depend on this mapping.
        return static_cast<int32_t>(1U << (static_cast<uint32_t>(number) - 1) % kBitsInSet);
    }

    qpd_domain finish_domain() {
        // The length in bytes must hold the display length at the locale's bytes per character:
        // with a factor of 3, 10 characters need 30 bytes. A shorter length is reported but kept.
        if (domain_.type == QDM_MBSTRING && TSSis_utft() &&
            domain_.clen < domain_.p * current_locale().internal_factor) {
            warn("CLEN",
                 formatted("WARNING: invalid string len for %s (CLEN): %d", domain_.name.c_str(), domain_.clen));
        }
        if (domain_.type == QDM_BLOB) domain_.p = domain_.clen = BlobLocator::kLength;
        for (std::string_view* text : {&domain_.lechar, &domain_.ilchar, &domain_.oformat, &domain_.iformat,
                                       &domain_.dom_err, &domain_.range_text}) {
            *text = share(*text);
        }
        // Both resets matter: without them the next domain would inherit languages and attributes
        // that its own lines do not set.
        languages_ = {};
        return std::exchange(domain_, {});
    }

    /// Each distinct text of a file is stored once.
    std::string_view share(std::string_view text) {
        // The set must hold views of the saved copies, never of the argument, because the argument
        // may lie in a local string that is about to go.
        const auto found = texts_.find(text);
        return found != texts_.end() ? *found : *texts_.insert(memory_.save(text)).first;
    }

    // The message names the last attribute line read, which for a warning from `finish_domain` is
    // the end of the block.
    void warn(LogArea area, const std::string& reason) const {
        log_mesg(area, 0, "%s", source_.describe(line_number_, reason).c_str());
    }

    SourceFile& source_;
    RecordMemory& memory_;
    std::unordered_set<std::string_view> texts_;
    qpd_domain domain_;  // until it is finished, its texts lie in the source
    std::string_view languages_;
    int line_number_ = 0;
};

}  // namespace

// Needs a dictionary store to exist already. The record carries the version that is current at
// this moment.
const qpd_domain_file& qpd_read_domains(std::string_view package, SourceFile& source) {
    DictionaryStore& store = *dictionary_store();
    return store.memory.make(qpd_domain_file{package, store.version, DomainReader(source).read_all()});
}

// `lower_bound` gives the first name not less than the one sought, so equality must still be
// tested; without a match the result is null.
const qpd_domain* qpd_domain_file::find(std::string_view name) const {
    const auto found = std::ranges::lower_bound(domains, name, {}, [](const qpd_domain& d) { return d.name.view(); });
    return found != domains.end() && found->name == name ? &*found : nullptr;
}

}  // namespace tarv
