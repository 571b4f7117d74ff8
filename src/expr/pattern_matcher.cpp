/*
 * Runs compiled byte code against a subject. yy_regexec tries one start after another, and for
 * each Matcher::attempt goes forward through the program until it matches, fails or meets an item
 * that may repeat. Such an item puts its possible ends on a stack, and the attempt goes on from
 * the top one. Items are decoded from the program each time they are reached, so a choice needs no
 * more than an address and a position.
 */
#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

#include "expr/pattern.h"
#include "expr/pattern_code.h"
#include "util/strings.h"

namespace tarv {

namespace {

using namespace pattern;

// Marks a star. offer_repeats tells it by this value from a count without a maximum.
constexpr size_t kUnbounded = SIZE_MAX;
constexpr size_t kMaxOptionalRepeats = 20000;  // of a count without a maximum

uint32_t big_endian(std::string_view bytes) {
    uint32_t value = 0;
    for (const char byte : bytes) value = value << 8 | static_cast<unsigned char>(byte);
    return value;
}

size_t character_operand_size(std::string_view operands) {
    return starts_with_lead(operands) ? kTssMultibyteSize : 1;
}

tss_char take_character_operand(std::string_view& operands) {
    const std::string_view bytes = operands.substr(0, character_operand_size(operands));
    operands.remove_prefix(bytes.size());
    return big_endian(bytes);
}

size_t operands_size(Opcode opcode, std::string_view operands) {
    switch (opcode) {
        case kGroupStart:
        case kGroupEnd:
        case kBackReference: return 1;
        case kCharacter: return character_operand_size(operands);
        case kBitmap: return kBitmapSize;
        case kList:
        // The second word of the head is the size of the ranges in bytes, which is enough to find
        // the next item.
        case kNegatedList: return kListHeadSize + big_endian(operands.substr(sizeof(uint32_t), sizeof(uint32_t)));
        default: return 0;
    }
}

struct Item {
    Opcode opcode;  // without its repeat flags
    std::string_view operands;
    size_t required = 1;  // repetitions
    size_t optional = 0;  // and how many more it may take
    size_t next;          // the address of the item behind it

    size_t group() const { return static_cast<unsigned char>(operands[0]); }
};

Item item_at(std::string_view program, size_t address) {
    const auto byte = static_cast<uint8_t>(program[address]);
    // Opcodes that can repeat are multiples of 4, which leaves the low two bits for the flags.
    // kGroupStart and kEnd, 2 and 22, have one of these bits in their own value and must not lose
    // it.
    const uint8_t flags = byte == kGroupStart || byte == kEnd ? 0 : byte & kCounted;
    const auto opcode = static_cast<Opcode>(byte - flags);
    const std::string_view rest = program.substr(address + 1);

    Item item{.opcode = opcode, .operands = rest.substr(0, operands_size(opcode, rest))};
    item.next = address + 1 + item.operands.size();
    if (flags == kStarred) {
        item.required = 0;
        item.optional = kUnbounded;
    } else if (flags == kCounted) {
        // The bytes 7, 'a', 2, 4 read as a kCharacter with 2 required and 2 optional repetitions,
        // and the next item is 4 bytes on.
        item.required = static_cast<uint8_t>(program[item.next++]);
        const auto maximum = static_cast<uint8_t>(program[item.next++]);
        item.optional = maximum == kNoMaximum ? kMaxOptionalRepeats : maximum - item.required;
    }
    return item;
}

bool is_listed(tss_char c, std::string_view operands) {
    for (std::string_view ranges = operands.substr(kListHeadSize); !ranges.empty();) {
        const tss_char from = take_character_operand(ranges);
        const tss_char to = take_character_operand(ranges);
        if (c >= from && c <= to) return true;
    }
    return false;
}

bool accepts(const Item& item, tss_char c) {
    switch (item.opcode) {
        case kCharacter: return c == big_endian(item.operands);
        case kBitmap: {
            // Four-byte characters share bit 0, which is free because a 0 byte ends the subject.
            const tss_char bit = is_single_byte(c) ? c : 0;
            return (item.operands[bit / 8] >> bit % 8 & 1) != 0;
        }
        case kList: return is_listed(c, item.operands);
        case kNegatedList: return !is_listed(c, item.operands);
        default: return true;
    }
}

bool has_back_reference(std::string_view program) {
    for (Item item = item_at(program, 0); item.opcode != kEnd; item = item_at(program, item.next)) {
        if (item.opcode == kBackReference) return true;
    }
    return false;
}

/// A place to go on from: an item of the program, and a position in the subject.
struct Choice {
    size_t address;
    size_t position;
};

/// Backtracks on a stack of its own, so that no pattern can exhaust the machine's.
///
/// A search that backtracks much starts to remember the choices it has tried, since none can succeed a second time
/// unless there are back references. That keeps a pattern like "%a%a%a%a%b" from taking exponential time.
class Matcher {
public:
    Matcher(std::string_view subject, std::string_view program, std::vector<Choice>& stack)
        : subject_(subject), program_(program), choices_(stack), retries_until_memory_(2 * subject.size() + 64) {}

    /// Where a match from `start` ends.
    std::optional<size_t> attempt(size_t start) {
        // A search that succeeded may leave choices on the stack, which outlives its matcher. The
        // memory in tried_ is kept between starts: without back references, a choice that failed
        // fails again whatever the start.
        choices_.clear();
        for (std::optional<Choice> at = Choice{0, start}; at; at = next_choice()) {
            if (run(*at)) return at->position;
        }
        return std::nullopt;
    }

private:
    /// Goes on up to the end of the pattern (true), or up to a mismatch or an item that offers choices.
    bool run(Choice& at) {
        while (true) {
            const Item item = item_at(program_, at.address);
            at.address = item.next;
            switch (item.opcode) {
                case kEnd: return true;
                // Groups need no restoring on the way back. The program runs forward and the
                // latest choice is taken first, so whatever runs before a choice is popped leaves
                // alone the groups passed ahead of it.
                case kGroupStart: groups_[item.group()].start = at.position; break;
                case kGroupEnd: groups_[item.group()].length = at.position - groups_[item.group()].start; break;
                case kSubjectEnd:
                    if (at.position != subject_.size()) return false;
                    break;
                default:
                    for (size_t count = 0; count < item.required; ++count) {
                        if (!advance(item, at.position)) return false;
                    }
                    if (item.optional == 0) break;
                    // False sends attempt to the stack. Stopping after no optional repetition is
                    // offered too, so this is not yet a failure.
                    offer_repeats(item, at.position);
                    return false;
            }
        }
    }

    /// Matches the item once.
    bool advance(const Item& item, size_t& position) const {
        std::string_view rest = subject_.substr(position);
        if (item.opcode == kBackReference) {
            const auto [start, length] = groups_[item.group()];
            if (!rest.starts_with(subject_.substr(start, length))) return false;
            position += length;
            return true;
        }
        const tss_char c = next_character(rest);
        // 0 means the end of the subject, which neither kAny nor a negated list matches. The
        // position moves on success alone.
        if (c == 0 || !accepts(item, c)) return false;
        position = subject_.size() - rest.size();
        return true;
    }

    /// The longest repetition ends up on top.
    void offer_repeats(const Item& item, size_t position) {
        // For "a{1,3}" on "aaaa", 1 is required and 2 are optional: positions 1, 2 and 3 are
        // pushed, and 3 is tried first. A counted item goes on past a tried choice, since its
        // maximum may have cut the earlier visit short.
        for (size_t count = 0;; ++count) {
            // Whoever tried this choice of a star tried the longer ones first.
            if (item.optional == kUnbounded && was_tried({item.next, position})) return;
            choices_.push_back({item.next, position});
            // A repetition that moves nowhere ends the loop; a starred reference to an empty group
            // would otherwise go on forever.
            if (count == item.optional || !advance(item, position) || position == choices_.back().position) return;
        }
    }

    std::optional<Choice> next_choice() {
        while (!choices_.empty()) {
            const Choice choice = choices_.back();
            choices_.pop_back();
            // The count runs over all starts of a search. With a subject of 100 bytes, the memory
            // begins at the 264th choice popped.
            if (--retries_until_memory_ == 0 && !has_back_reference(program_)) tried_.emplace();
            if (was_tried(choice)) continue;
            // The extra place is for a choice at the very end of the subject. A choice can be
            // marked before it is tried, because its success ends the search.
            if (tried_) tried_->try_emplace(choice.address, subject_.size() + 1).first->second[choice.position] = true;
            return choice;
        }
        return std::nullopt;
    }

    bool was_tried(Choice choice) const {
        if (!tried_) return false;
        const auto positions = tried_->find(choice.address);
        return positions != tried_->end() && positions->second[choice.position];
    }

    std::string_view subject_;
    std::string_view program_;
    std::vector<Choice>& choices_;
    std::array<PatternMatch, kMaxGroups> groups_{};
    size_t retries_until_memory_;
    std::optional<std::unordered_map<size_t, std::vector<bool>>> tried_;  // the positions, by address
};

}  // namespace

std::optional<PatternMatch> yy_regexec(std::string_view subject, std::string_view program) {
    if (program.empty()) return std::nullopt;
    const bool anchored = program[0] == kAnchored;
    if (anchored) program.remove_prefix(1);
    subject = up_to_nul(subject);

    // Its capacity lasts from call to call, and each thread has its own, so no lock is needed.
    static thread_local std::vector<Choice> stack;
    Matcher matcher(subject, program, stack);
    const Item first = item_at(program, 0);
    // An item like "a*" may match nothing, so its character cannot rule out a start.
    const bool starts_with_character = first.opcode == kCharacter && first.required > 0;

    for (std::string_view rest = subject;;) {
        const size_t start = subject.size() - rest.size();
        const tss_char c = next_character(rest);
        if (!starts_with_character || accepts(first, c)) {
            if (const std::optional<size_t> end = matcher.attempt(start)) return PatternMatch{start, *end - start};
        }
        // Tested after the attempt because the end of the subject is a start too: "$" on "ab"
        // matches with start 2 and length 0.
        if (anchored || c == 0) return std::nullopt;
    }
}

}  // namespace tarv
