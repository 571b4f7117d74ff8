/*
 * Checks a decoded object and the layout of its file, and returns the first fault as text, or
 * nothing. verify() runs in passes that build on one another: symbols and prototypes, then one
 * walk over the code that finds instructions and routines, then for each routine its link, its
 * operands and its control flow. Later passes index and decode without asking again, so their
 * order matters. Stack depths and routine bounds collect in the CodeMap, which is complete only if
 * no fault is returned. verify_layout() works on the header and the raw image instead.
 */
#include "object/verifier.h"

#include <algorithm>
#include <bit>

#include "object/records.h"
#include "util/bytes.h"

namespace tarv::object {
namespace {

using enum Opcode;

/// An external function has its code in another object, and an extended entry has none.
bool has_code(const Function& function) {
    return !function.external && !function.extension;
}

// The pops come first: the stack must hold that many values before the pushes count.
struct StackEffect {
    int32_t pops = 0;
    int32_t pushes = 0;
};

/// For an instruction whose effect does not depend on a symbol; for EQ21, when it does not branch.
StackEffect stack_effect(const Instruction& instruction) {
    // Short branches are turned into their long forms, so the opcode ranges below need to name
    // just one of the two.
    const Opcode opcode = is_branch(instruction.opcode) ? long_branch(instruction.opcode) : instruction.opcode;
    if (is_call(opcode)) return {instruction.argument_count, discards_result(opcode) ? 0 : 1};
    if (opcode == PUSH || opcode == PUSH_B || is_between(opcode, PUSHBYTE, PUSHS_3B)) return {0, 1};
    if (is_between(opcode, TXY_ADD, TX_DECR)) return {0, 1};
    if (is_between(opcode, ADD, CAT) || opcode == EQ21) return {2, 1};
    if (is_between(opcode, NEG, TTX_CAT) || opcode == TO_LONG) return {1, 1};
    if (is_between(opcode, TBGT, TBNE) || opcode == POP) return {1, 0};
    if (is_between(opcode, CBGT, CBNE) || opcode == MOVE || opcode == BASE) return {2, 0};
    // What is not named above leaves the stack alone, an unconditional BRA for example.
    return {};
}

bool is_well_formed(const Symbol& symbol, size_t domain_count) {
    // Nothing else is checked for an extended symbol, whose record holds an extension instead of
    // sizes.
    if (symbol.flags & flag::kExtended) return true;
    const uint32_t type = symbol.flags & (flag::kLong | flag::kDouble | flag::kString);
    const bool is_string = type == flag::kString;
    // Domain numbers count from 1 and 0 means none, so a number equal to domain_count is still
    // valid.
    if ((symbol.flags & flag::kFunction) || symbol.domain > domain_count) return false;
    if (symbol.domain != 0 && !is_string) return false;
    if (symbol.flags & flag::kDdName) return std::has_single_bit(type) && symbol.sizes.empty();
    // An argument declared "void" has no type.
    if (type != 0 && !std::has_single_bit(type)) return false;

    // A string's length is its first size. A plain string therefore has one size and a plain long
    // none, while an array needs at least one more: two for strings, one for numbers. The limit
    // kMaxDimensions includes the length.
    const size_t own_sizes = is_string ? 1 : 0;
    if (!(symbol.flags & flag::kArray)) return symbol.sizes.size() == own_sizes;
    return symbol.sizes.size() > own_sizes && symbol.sizes.size() <= kMaxDimensions;
}

/// Every check returns false once it has recorded a fault.
class Verifier {
public:
    Verifier(const ObjectFile& object, CodeMap& map) : object_(object), code_(object.code), map_(map) {}

    std::optional<std::string> run() {
        map_ = {};
        // A routine whose end stays 0 marks a function without code here. The vector keeps its
        // size from now on, so the pointers to routines in routine_ and listed_by_ stay valid.
        map_.functions.resize(object_.functions.size());
        map_.depth.assign(code_.size(), CodeMap::kNotReached);
        // The && chain stops at the first fault, and each pass may rely on those before it.
        if (check_symbols() && check_prototypes() && find_routines() && check_routines()) return std::nullopt;
        return fault_;
    }

private:
    bool fail(std::string text) {
        fault_ = std::move(text);
        return false;
    }

    // Names position_, so a check has to set that to the place it is about before it can fail.
    bool fail_here(std::string_view text) {
        return fail(std::string(text) + " at offset " + std::to_string(position_));
    }

    bool check_symbols() {
        if (object_.symbols.size() > kMaxSymbols) return fail("too many symbols");
        for (size_t number = 0; number < object_.symbols.size(); ++number) {
            if (!is_well_formed(object_.symbols[number], object_.domains.size())) {
                return fail("symbol " + std::to_string(number) + " is malformed");
            }
        }
        return true;
    }

    bool check_prototypes() {
        for (const Prototype& prototype : object_.prototypes) {
            // An exported function must have its code in this object; an external or extended
            // entry does not count.
            if (prototype.function >= object_.functions.size() || !has_code(object_.functions[prototype.function])) {
                return fail("exported function '" + prototype.name + "' is not in the object");
            }
        }
        // Names have to ascend; equal neighbours pass.
        return std::ranges::is_sorted(object_.prototypes, {}, &Prototype::name) || fail("prototypes are out of order");
    }

    /// Walks the code once, to learn where instructions start and where each routine lies.
    bool find_routines() {
        starts_instruction_.assign(code_.size(), false);
        // The start code has no SUB_TEXT. It runs from offset 0 to the first SUB_TEXT or SUB_LINK,
        // or to the end of the code.
        if (!step_over_body(code_.size())) return false;
        map_.start_code.end = position_;
        while (position_ < code_.size()) {
            if (!find_function()) return false;
        }
        for (size_t number = 0; number < object_.functions.size(); ++number) {
            // The walk fills in a routine for each body that it meets, so an end of 0 means that
            // no body carried this number.
            if (has_code(object_.functions[number]) && map_.functions[number].end == 0) {
                return fail("function " + std::to_string(number) + " has no code");
            }
        }
        return true;
    }

    /// Stops at `limit` or beyond, or at an instruction that no body may hold.
    bool step_over_body(int64_t limit) {
        while (position_ < limit && position_ < code_.size() && !is_at(SUB_TEXT, position_) &&
               !is_at(SUB_LINK, position_)) {
            const uint32_t length = instruction_length(code_, position_);
            // A length of 0 would also keep the loop from ever moving on.
            if (length == 0) return fail_here("illegal instruction");
            starts_instruction_[position_] = true;
            position_ += length;
        }
        return true;
    }

    bool is_at(Opcode opcode, uint32_t position) const { return code_[position] == static_cast<uint8_t>(opcode); }

    bool find_function() {
        const auto entry = decode_instruction(code_, position_);
        if (!entry || entry->opcode != SUB_TEXT) return fail_here("code outside any function");
        const uint32_t number = entry->operand;
        // The operand of SUB_TEXT is the function's number and its target is the closing SUB_LINK.
        // Since a table entry has one offset, two bodies cannot both claim the same number.
        if (number >= object_.functions.size() || !has_code(object_.functions[number]) ||
            object_.functions[number].offset != position_) {
            return fail_here("function is not the one of its table entry");
        }
        starts_instruction_[position_] = true;
        position_ = entry->next();
        std::vector<uint32_t> entry_links;
        // A SUB_LINK ahead of the target is an entry, and the body goes on behind it. The loop
        // also ends on a fault, at a SUB_TEXT or at the end of the code.
        while (step_over_body(*entry->target) && position_ < *entry->target && is_at(SUB_LINK, position_)) {
            entry_links.push_back(position_);
            if (!step_over_entry_link()) return false;
        }
        // A failed step_over_body ends the loop just as a finished body does; only fault_ tells
        // the two apart.
        if (!fault_.empty()) return false;
        // The walk must land exactly on the target. Having stopped short of it or run past it
        // counts as having no trailer.
        auto link = position_ == *entry->target ? decode_sub_link(code_, position_) : std::nullopt;
        if (!link) return fail_here("function does not end with its SUB_LINK");

        Routine& routine = map_.functions[number];
        routine = {entry->position, position_, 0, std::move(*link), std::move(entry_links)};
        // The trailer is not marked in starts_instruction_, so check_call_target can tell it from
        // an entry.
        position_ += routine.link.length;
        return true;
    }

    /// A SUB_LINK within a body is an entry; one that would read as a trailer would mislead every walk over the code.
    bool step_over_entry_link() {
        if (decode_sub_link(code_, position_)) return fail_here("trailing SUB_LINK within a function");
        const auto link = decode_entry_link(code_, position_);
        if (!link) return fail_here("illegal instruction");
        starts_instruction_[position_] = true;
        position_ += link->length;
        return true;
    }

    bool check_routines() {
        // Runs after find_routines has covered the whole code, since a call may lead to a routine
        // further on.
        listed_by_.assign(object_.symbols.size(), nullptr);
        if (!check_routine(map_.start_code, 0)) return false;
        for (Routine& routine : map_.functions) {
            if (routine.end == 0) continue;
            // The SUB_TEXT lies before body_, where reach() refuses targets, so its depth has to
            // be set here.
            map_.depth[routine.start] = 0;
            if (!check_routine(routine, routine.start + opcode_info(SUB_TEXT).length)) return false;
        }
        return true;
    }

    bool check_routine(Routine& routine, uint32_t body) {
        routine_ = &routine;
        body_ = body;
        // The order is needed: check_link records which symbols the routine lists,
        // check_all_operands relies on that, and follow_control uses operands as indexes without
        // testing them again.
        return check_link() && check_all_operands() && follow_control();
    }

    bool check_link() {
        position_ = routine_->end;
        const auto list = [&](uint16_t symbol) {
            if (symbol >= listed_by_.size()) return fail_here("unknown symbol");
            // Overwrites the mark of an earlier routine. Routines are checked one at a time, so a
            // symbol that two of them list belongs to the one in hand, and nothing needs to be
            // reset in between.
            listed_by_[symbol] = routine_;
            return true;
        };
        const SubLink& link = routine_->link;
        return std::ranges::all_of(link.arguments, list, &SubLink::Argument::symbol) &&
               std::ranges::all_of(link.locals, list) && std::ranges::all_of(link.statics, list);
    }

    /// Also of the instructions that are never reached, since listings and the debugger walk over them.
    bool check_all_operands() {
        for (position_ = body_; position_ < routine_->end;) {
            // Decodes without a test for failure, because find_routines has already stepped over
            // these same instructions.
            const Instruction instruction = *decode_instruction(code_, position_);
            if (!check_operands(instruction)) return false;
            position_ = instruction.next();
        }
        return true;
    }

    bool check_operands(const Instruction& instruction) {
        // Entry links, switches and concatenations have operand lists of their own and are decoded
        // again in full. Other instructions are judged by their role, except calls that have a
        // target in the code.
        if (instruction.opcode == SUB_LINK) {
            return std::ranges::all_of(decode_entry_link(code_, position_)->parameters,
                                       [&](SubLink::Argument parameter) { return check_symbol(parameter.symbol); });
        }
        if (instruction.opcode == SWITCH_T) return check_operands(*decode_switch_table(code_, position_));
        if (instruction.opcode == CAT_N) return check_operands(*decode_concatenation(code_, position_));
        if (is_call(instruction.opcode) && instruction.target) return check_call_target(*instruction.target);
        if (!check_reference(instruction.role, instruction.operand)) return false;
        if (instruction.role == OperandRole::kSymbolPair) return check_symbol(instruction.second);
        // POFF and POES take their subscripts from the stack, so the symbol must have some; for
        // POES it must also be a string. The symbol's number has passed check_reference by now.
        if (instruction.opcode != POFF && instruction.opcode != POES) return true;

        const Symbol& symbol = object_.symbols[instruction.operand];
        const bool fits =
            symbol.subscript_count() > 0 && (instruction.opcode == POFF || (symbol.flags & flag::kString));
        return fits || fail_here("symbol takes no such subscripts");
    }

    bool check_operands(const SwitchTable& table) {
        if (table.selector.kind == ValueKind::kAbsent || table.selector.kind == ValueKind::kNextOnStack) {
            return fail_here("switch without a selector");
        }
        if (table.key_kind != ValueKind::kAbsent && table.entries.empty()) return fail_here("switch without keys");
        if (!check_value(table.selector)) return false;
        // Each key is checked before the order is, since keys_ascend passes string keys to
        // StringPool::at, which needs the start of a constant.
        for (const auto& entry : table.entries) {
            if (!check_value({table.key_kind, entry.key})) return false;
        }
        return keys_ascend(table) || fail_here("switch keys are out of order");
    }

    bool keys_ascend(const SwitchTable& table) const {
        switch (value_role(table.key_kind)) {
            case OperandRole::kConstant: return std::ranges::is_sorted(table.entries, {}, &SwitchTable::Entry::key);
            case OperandRole::kString:
                // String keys are compared by their text, not by their offsets in the pool. Equal
                // keys pass, as they do for constants.
                return std::ranges::is_sorted(table.entries, {},
                                              [&](const auto& entry) { return object_.strings.at(entry.key); });
            default: return true;
        }
    }

    bool check_operands(const Concatenation& concatenation) {
        const OperandRole destination = value_role(concatenation.destination.kind);
        if (destination != OperandRole::kNone && destination != OperandRole::kSymbol) {
            return fail_here("concatenation into a constant");
        }
        if (concatenation.sources.empty()) return fail_here("concatenation without sources");
        return check_value(concatenation.destination) &&
               std::ranges::all_of(concatenation.sources, [&](TypedValue source) { return check_value(source); });
    }

    /// A SUB_LINK that starts an instruction is an entry: trailers start none.
    bool check_call_target(int64_t target) {
        // The range is tested before the target is used as an index. The target may lie in another
        // routine, unlike that of a branch.
        const bool is_entry =
            target >= 0 && target < std::ssize(code_) && starts_instruction_[target] &&
            (is_at(SUB_TEXT, static_cast<uint32_t>(target)) || is_at(SUB_LINK, static_cast<uint32_t>(target)));
        return is_entry || fail_here("call of something that is no function");
    }

    bool check_value(TypedValue value) { return check_reference(value_role(value.kind), value.value); }

    // The role says what the number refers to. Most are indexes, but a string is named by its
    // offset in the pool. For a symbol pair this covers the first symbol, and check_operands the
    // second.
    bool check_reference(OperandRole role, uint32_t number) {
        switch (role) {
            case OperandRole::kSymbol:
            case OperandRole::kSymbolPair: return check_symbol(number);
            case OperandRole::kFunction:
                if (number >= object_.functions.size()) return fail_here("unknown function");
                // An extended entry is skipped when the object is loaded: nothing could be called through it.
                return !object_.functions[number].extension || fail_here("call of an extended function entry");
            case OperandRole::kBuiltin: return number < object_.builtins.size() || fail_here("unknown built-in");
            case OperandRole::kDouble: return number < object_.doubles.size() || fail_here("unknown double constant");
            case OperandRole::kString: return object_.strings.contains(number) || fail_here("unknown string constant");
            case OperandRole::kNone:
            case OperandRole::kConstant: break;
        }
        return true;
    }

    bool check_symbol(uint32_t number) {
        if (number >= object_.symbols.size()) return fail_here("unknown symbol");
        // A symbol bound on load can be used anywhere, any other only in a routine that lists it.
        // The start code lists none, so it is left with the bound ones.
        return listed_by_[number] == routine_ || is_bound_on_load(object_.symbols[number].flags) ||
               fail_here("symbol is not listed by the function that uses it");
    }

    /// An entry SUB_LINK may be called, and completes the frame afresh: it stands where the stack is empty.
    bool follow_control() {
        position_ = routine_->start;
        if (!reach(body_, 0)) return false;
        for (const uint32_t entry : routine_->entry_links) {
            position_ = entry;
            if (!reach(entry, 0)) return false;
        }
        // An offset is queued once, when it is first reached, so loops in the code do not keep
        // this one going.
        while (!pending_.empty()) {
            position_ = pending_.back();
            pending_.pop_back();
            depth_ = map_.depth[position_];
            if (!follow(*decode_instruction(code_, position_))) return false;
        }
        return true;
    }

    bool reach(int64_t target, int32_t depth) {
        // The routine's end is refused too, so no path may run on into the trailer: it has to
        // finish with a RET or go round in a loop.
        if (target < body_ || target >= routine_->end || !starts_instruction_[target]) {
            return fail_here("control leaves the instructions of its function");
        }
        int32_t& known = map_.depth[target];
        // The first arrival fixes the depth of an instruction and later ones must agree. If one
        // path brings depth 1 and another depth 2, that is a fault.
        if (known == CodeMap::kNotReached) {
            known = depth;
            pending_.push_back(target);
        }
        return known == depth || fail_here("paths meet with different stack depths");
    }

    bool apply(StackEffect effect) {
        // Tested against the pops alone, before the pushes can make up for them: an ADD at depth 1
        // fails although it pushes a result. At depth 2 it leaves 1.
        if (depth_ < effect.pops) return fail_here("stack underflow");
        depth_ += effect.pushes - effect.pops;
        routine_->max_depth = std::max<uint32_t>(routine_->max_depth, depth_);
        return true;
    }

    bool follow(const Instruction& instruction) {
        const bool in_start_code = routine_ == &map_.start_code;
        switch (instruction.opcode) {
            case RET: return !in_start_code || fail_here("return from the start code");
            // follow_control has already given each entry link the depth 0, so a path that runs
            // into one with values on the stack is refused by reach().
            case SUB_LINK: return reach(instruction.next(), depth_);
            case SWITCH_T: return follow(*decode_switch_table(code_, position_));
            case CAT_N: return apply(*decode_concatenation(code_, position_)) && reach(instruction.next(), depth_);
            case POFF:
            case POES: return apply(subscript_effect(instruction)) && reach(instruction.next(), depth_);
            default: break;
        }
        if (!apply(stack_effect(instruction))) return false;
        if (is_branch(instruction.opcode)) return follow_branch(instruction);
        // The start code may end with a call of exit, behind which there is nothing to reach.
        // Anywhere else such a call is followed like any other instruction.
        if (in_start_code && instruction.next() == routine_->end && calls_exit(instruction)) return true;
        return reach(instruction.next(), depth_);
    }

    bool follow_branch(const Instruction& branch) {
        const Opcode condition = long_branch(branch.opcode);
        // EQ21 leaves one value fewer when it branches. From depth 3 it falls through with 2,
        // which apply() has already set, and arrives at its target with 1.
        if (!reach(*branch.target, condition == EQ21 ? depth_ - 1 : depth_)) return false;
        return condition == BRA || reach(branch.next(), depth_);
    }

    bool follow(const SwitchTable& table) {
        // The selector is popped once, before the paths part, so the targets are reached with the
        // same depth. A switch does not fall through to the instruction behind it.
        if (table.selector.kind == ValueKind::kStack && !apply({1, 0})) return false;
        const auto reach_case = [&](const auto& entry) { return reach(table.target(entry.distance), depth_); };
        return reach(table.target(0), depth_) && std::ranges::all_of(table.entries, reach_case);
    }

    StackEffect subscript_effect(const Instruction& instruction) const {
        const auto subscripts = static_cast<int32_t>(object_.symbols[instruction.operand].subscript_count());
        // One value for each subscript, and one more for POES. With two subscripts POFF pops two
        // and POES three, and both push one result.
        return {subscripts + (instruction.opcode == POES ? 1 : 0), 1};
    }

    /// A concatenation takes its stack operands either all from the top or all in the order in which they were pushed.
    bool apply(const Concatenation& concatenation) {
        const auto count = [&](ValueKind kind) {
            return static_cast<int32_t>(std::ranges::count(concatenation.sources, kind, &TypedValue::kind));
        };
        const ValueKind destination = concatenation.destination.kind;
        const int32_t popped = count(ValueKind::kStack);
        const int32_t in_order = count(ValueKind::kNextOnStack) + (destination == ValueKind::kNextOnStack ? 1 : 0);
        // Two sources and a destination in push order need a stack_count of 3 and pop three
        // values. A count below 2 stands for none, so a lone operand in push order is refused. The
        // two ways of taking operands cannot be mixed.
        const int32_t announced = concatenation.stack_count >= 2 ? concatenation.stack_count : 0;
        if (in_order != announced || (in_order > 0 && popped > 0)) return fail_here("wrong count of stack operands");
        return apply({popped + in_order, destination == ValueKind::kStack ? 1 : 0});
    }

    bool calls_exit(const Instruction& instruction) const {
        // The index into builtins was checked by check_all_operands.
        return instruction.role == OperandRole::kBuiltin && object_.builtins[instruction.operand] == "exit";
    }

    const ObjectFile& object_;
    const Code code_;
    CodeMap& map_;
    // Empty as long as no check has failed, which find_function relies on.
    std::string fault_;
    // One flag for each byte of code, complete once find_routines is done.
    std::vector<bool> starts_instruction_;
    std::vector<const Routine*> listed_by_;  // for each symbol, the last routine that listed it

    Routine* routine_ = nullptr;
    // Where the current routine's instructions begin: 0 for the start code, otherwise just behind
    // the SUB_TEXT. reach() accepts nothing before it.
    uint32_t body_ = 0;
    uint32_t position_ = 0;
    int32_t depth_ = 0;
    // Offsets whose depth is known but whose successors have not been followed yet.
    std::vector<uint32_t> pending_;
};

}  // namespace

std::optional<std::string> verify_layout(std::string_view image, const Header& header) {
    constexpr uint32_t kFirstExtendedTiv = 1000;
    constexpr uint32_t kExtendedHeaderHead = 8;  // version and length
    constexpr uint32_t kCheckWordSize = 4;

    // 64 bits wide, so that adding up 32-bit sizes cannot wrap and make a section seem to be in
    // place.
    uint64_t end = kHeaderSize;
    if (header.relno == Release::k72) {
        const ExtendedHeader& extension = header.extension;
        if (extension.version != 1 && extension.version != ExtendedHeader::kVersionWithTiv) {
            return "extended header of version " + std::to_string(extension.version);
        }
        const bool has_tiv = extension.version == ExtendedHeader::kVersionWithTiv;
        if (has_tiv && (extension.length != sizeof extension.tiv || extension.tiv < kFirstExtendedTiv ||
                        extension.tiv > INT32_MAX || header.obj_revision != 1)) {
            return "extended header with a tools interface version that no compiler writes";
        }
        // An extension of length 4 puts the first section 12 bytes behind the plain header.
        end += kExtendedHeaderHead + uint64_t{extension.length};
    }
    for (size_t index = 0; index < kSectionCount; ++index) {
        const SectionExtent& section = header.sections[index];
        // Sections must follow one another in index order, with neither gaps nor overlaps; an
        // empty one starts where the next does.
        if (section.start != end) return "section " + std::to_string(index) + " is out of its place";
        end += section.size;
    }
    for (const Section check : {Section::kCompnrCheck1, Section::kCompnrCheck2, Section::kCompnrCheck3}) {
        const SectionExtent& section = header.section(check);
        if (section.size != kCheckWordSize || section.count != 1) return "a check word section of another size";
    }
    if (header.section(Section::kCode).count != 1) return "a code section whose count is not 1";

    // A scratch object without prototypes. The texts find no owner, so just the form of the block
    // is checked.
    ObjectFile descriptions;
    // Clamped because substr throws when it starts past the end. An image that is too short is
    // failed on the next line instead.
    ByteReader in(image.substr(std::min<uint64_t>(end, image.size())));
    if (end > image.size()) in.fail();
    read_descriptions(in, descriptions);
    if (!in.ok() || !in.rest().empty()) return "the descriptions do not end the file";
    return std::nullopt;
}

std::optional<std::string> verify(const ObjectFile& object, CodeMap& map) {
    return Verifier(object, map).run();
}

// For callers that want the verdict alone; the map is thrown away.
std::optional<std::string> verify(const ObjectFile& object) {
    CodeMap map;
    return verify(object, map);
}

}  // namespace tarv::object
