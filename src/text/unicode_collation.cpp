#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <string>

#include "env/log/log.h"
#include "text/cirvant.h"
#include "text/collation.h"
#include "text/collation_library.h"
#include "text/icu.h"
#include "text/icu_iterator.h"
#include "text/unicode_library.h"
#include "util/strings.h"

namespace tarv {

namespace {

constexpr size_t kAsciiCharacters = 128;

/// A text, and the blanks that pad it to `length` UTF-16 units.
struct PaddedText {
    tss_string text;
    size_t length;
};

size_t common_ascii_prefix(tss_string a, tss_string b) {
    const auto same_ascii = [](unsigned char x, unsigned char y) { return x == y && is_ascii(x); };
    return std::ranges::mismatch(a, b, same_ascii).in1 - a.begin();
}

/// The text as ICU reads it.
class CollationSource {
public:
    explicit CollationSource(PaddedText padded)
        : control_{.source_length = static_cast<int32_t>(padded.text.size()),
                   .capacity = static_cast<int32_t>(padded.length),
                   .options = kConvertPadWithBlanks} {
        TssIteratorTssToUtf16_Initialize(&units_, padded.text.data(), &control_);
        TSSuiter_setup(iterator_, &units_);
    }
    CollationSource(const CollationSource&) = delete;
    CollationSource& operator=(const CollationSource&) = delete;
    ~CollationSource() { TssIteratorTssToUtf16_Finalize(&units_, &control_); }

    UCharIterator* iterator() { return &iterator_; }

private:
    ConversionControl control_;
    TssIterator units_;
    UCharIterator iterator_;
};

/// Unicode's root collation, with a shortcut for ASCII. The shortcut relies on what holds for that collation: each
/// ASCII character is ignored or has one weight whatever follows it, and none has an accent.
class RootCollator {
public:
    RootCollator() {
        initialize_icuwrappers();
        UErrorCode status = U_ZERO_ERROR;
        collator_.reset(collation_library().open("root", &status));
        if (U_FAILURE(status)) {
            log_mesg("TssInitCollator", 0, "Cannot open collator");
            std::iota(letter_.begin(), letter_.end(), 0);
            return;
        }
        rank_ascii();
    }

    int compare(PaddedText a, PaddedText b, CaseRule rule) {
        if (const std::optional<int> order = compare_ascii(a, b, rule)) return *order;
        if (!collator_) return a.text < b.text ? -1 : 1;

        set_strength(rule);
        UErrorCode status = U_ZERO_ERROR;
        const int order = collation_library().strcoll_iter(collator_.get(), CollationSource(a).iterator(),
                                                           CollationSource(b).iterator(), &status);
        if (U_FAILURE(status)) {
            log_mesg("ICUStringNNCmp", 0, "ICU returned error code %d (%s) on iteration of strings %s and %s\n", status,
                     unicode_library().error_name(status), std::string(a.text).c_str(), std::string(b.text).c_str());
        }
        return order;
    }

private:
    static constexpr uint8_t kIgnored = 0;

    void set_strength(CaseRule rule) {
        if (rule == rule_) return;
        collation_library().set_strength(collator_.get(), rule == CaseRule::kIgnore ? UCOL_PRIMARY : UCOL_TERTIARY);
        rule_ = rule;
    }

    /// The weights are taken from the collator, so that they hold for whatever release of ICU is installed.
    void rank_ascii() {
        std::array<UChar, kAsciiCharacters> sorted;
        std::iota(sorted.begin(), sorted.end(), 0);
        const auto less = [this](UChar a, UChar b) {
            return collation_library().greater(collator_.get(), &b, 1, &a, 1) != 0;
        };
        std::ranges::sort(sorted, less);

        // The ignored characters sort first.
        set_strength(CaseRule::kIgnore);
        for (uint8_t rank = 1; rank < sorted.size(); ++rank) {
            letter_[sorted[rank]] = less(sorted[rank - 1], sorted[rank]) ? rank : letter_[sorted[rank - 1]];
            variant_[sorted[rank]] = rank;
        }
    }

    /// The next byte from `position` on that is not ignored; 0 at the end.
    unsigned char next_significant(PaddedText padded, size_t& position) const {
        while (position < padded.text.size()) {
            const auto byte = static_cast<unsigned char>(padded.text[position++]);
            if (!is_ascii(byte) || letter_[byte] != kIgnored) return byte;
        }
        return position++ < padded.length ? ' ' : 0;
    }

    /// Nothing when another character comes before the order is settled.
    std::optional<int> compare_ascii(PaddedText a, PaddedText b, CaseRule rule) const {
        int case_order = 0;
        const size_t common = common_ascii_prefix(a.text, b.text);
        for (size_t at_a = common, at_b = common;;) {
            const unsigned char from_a = next_significant(a, at_a);
            const unsigned char from_b = next_significant(b, at_b);
            if (!is_ascii(from_a | from_b)) return std::nullopt;
            if (from_a == from_b) {
                if (from_a == 0) return rule == CaseRule::kIgnore ? 0 : case_order;
            } else if (letter_[from_a] != letter_[from_b]) {
                return letter_[from_a] < letter_[from_b] ? -1 : 1;
            } else if (case_order == 0) {
                case_order = variant_[from_a] < variant_[from_b] ? -1 : 1;
            }
        }
    }

    CollatorPointer collator_;
    CaseRule rule_ = CaseRule::kSensitive;
    std::array<uint8_t, kAsciiCharacters> letter_{};   // the order without regard to case
    std::array<uint8_t, kAsciiCharacters> variant_{};  // and among the forms of one letter
};

}  // namespace

int ICUStringNNCmp(tss_string a, tss_string b, CaseRule rule, Padding padding) {
    static RootCollator collator;
    a = up_to_nul(a);
    b = up_to_nul(b);
    if (a == b) return 0;
    const size_t length = padding == Padding::kBlanks ? std::max(a.size(), b.size()) : 0;
    return collator.compare({a, length}, {b, length}, rule);
}

}  // namespace tarv
