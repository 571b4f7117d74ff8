/*
 * Lays a variable over storage that another variable already has, and moves it along that storage,
 * without copying data. base.extern takes over a whole global of some process, at.base a position
 * inside a source through the steps of one Overlay, and base.next shifts the start while the end
 * stays fixed. That end, the symbol's after pointer, ties the parts together: it bounds strings,
 * identifies loans and finds the owner of storage. Two process extensions keep the records, one in
 * the lender for variables of other processes, one in the mover for variables that ran off their
 * storage.
 */
#include "builtins/memory/overlay_builtins.h"

#include <map>
#include <set>

#include "vm/builtin.h"
#include "vm/fatal.h"
#include "vm/messages.h"
#include "vm/objects/instance.h"
#include "vm/process/scheduler.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"
#include "vm/values/views.h"

namespace tarv::builtins {
namespace {

/// The variables of other processes that lie on this one's. They lose their storage when it ends.
struct Loans : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kOther;

    ~Loans() override {
        for (const auto& [pid, variable, end] : borrowers) {
            // The process is looked up first, because the symbol pointer may dangle once its
            // process is gone. The end is compared because the variable may have been laid
            // elsewhere since, and must then keep its new storage.
            if (find_process(pid) && variable->after == end) variable->contents = variable->after = nullptr;
        }
    }

    // The end is part of the key: laying a variable twice on the same storage gives one entry,
    // laying it on storage with another end gives a second, and at most one of these matches
    // later.
    std::set<std::tuple<int32_t, mir_symbol*, const char*>> borrowers;
};

// The owner is kept with the symbol because borrow has to know whether the storage comes from
// another process.
struct Source {
    mir_process* owner;
    mir_symbol* symbol;
};

/// A global variable of some process. Nothing after a fatal error.
std::optional<Source> find_source(BuiltinCall& call, int name_index, int pid_index) {
    constexpr size_t kMaxName = 255;
    const std::string name = call.stripped_arg(name_index, kMaxName);
    const int32_t pid = call.long_arg(pid_index);
    mir_process* const owner = find_process(pid);
    // An unknown process, a terminated one and an unknown name all end in the same error below.
    mir_symbol* const symbol = owner && owner->state != ProcessState::kTerm ? owner->find_global(name) : nullptr;
    if (symbol) return Source{owner, symbol};
    mir_fatal("Error base_extern %s not found in proces %d", name.c_str(), pid);
    return std::nullopt;
}

void borrow(mir_process& process, mir_symbol& variable, const Source& source) {
    variable.malloc_id = source.symbol->malloc_id;
    // Storage of the same process needs no loan. A symbol on the process's stack is not recorded
    // either, since the set would hold its address until the lender ends, when the symbol may be
    // long gone.
    if (source.owner == &process || process.cpu.stack.holds(variable)) return;
    // The end of the variable is read here, so callers must have set it before they call borrow.
    source.owner->extension<Loans>().borrowers.emplace(process.pid, &variable, variable.after);
}

BuiltinResult base_extern(BuiltinCall& call) {
    const std::optional<Source> source = find_source(call, 1, 2);
    // find_source has already raised the error, so only the result 0 is left to give.
    if (!source) return call.return_long(0);
    mir_symbol& variable = call.arg(0);
    mir_symbol& global = *source->symbol;
    if (data_languages_active() && variable.has(sym::TSS_STRING) != global.has(sym::TSS_STRING)) {
        return call.fail("Error base_extern: mix of singlebyte and multibyte not allowed");
    }
    constexpr uint32_t kHasStorage = sym::STRING | sym::POINTER | sym::ARRAY;
    // The exclusive or leaves no type bit when both types are equal. A variable that is no array
    // may lie on an array, but an array needs an array beneath it, whose dimensions it takes over
    // below.
    const bool are_alike =
        ((variable.flags ^ global.flags) & sym::kType) == 0 && (global.has(sym::ARRAY) || !variable.has(sym::ARRAY));
    if (!variable.has(kHasStorage) || !global.has(kHasStorage) || !are_alike) {
        return call.fail("Error base_extern %s failed type problem", global.name);
    }

    // This comes before the fields are copied, so that the variable takes them as they stand
    // afterwards.
    mir_clean_dirty(global);
    // An EXPR bit from an earlier laying is dropped first; the variable gets it again only if the
    // global has it, and is marked POINTER otherwise.
    variable.flags = (variable.flags & ~sym::EXPR) | (global.has(sym::EXPR) ? sym::EXPR : sym::POINTER);
    variable.contents = global.contents;
    variable.begin = global.begin;
    variable.after = global.after;
    variable.basic_version = global.basic_version;
    variable.length = global.length;
    // Forgets a cut from an earlier place, which base.next would otherwise still use as its step.
    variable.uncut_length = 0;
    if (variable.has(sym::ARRAY)) build_dimension_table(variable, symbol_dimensions(global));
    // The record is shared only inside one process.
    if (variable.has(sym::COMBINED) && source->owner == &call.process()) variable.record = global.record;
    borrow(call.process(), variable, *source);
    return call.return_long(1);
}

/// In the order of the subscripts: a string's length comes first.
std::vector<int32_t> extents_of(const mir_symbol& symbol) {
    std::vector<int32_t> extents = symbol_dimensions(symbol);
    if (symbol.has(sym::STRING)) {
        // Dimensions {3, 4, 20} of a string array become {20, 3, 4}. The front is then
        // overwritten, so the length comes from mir_symbol_length and not from the dimensions.
        std::ranges::rotate(extents, extents.end() - 1);
        extents.front() = static_cast<int32_t>(mir_symbol_length(symbol));
    }
    return extents;
}

/// A string that reaches past the end of its storage is cut there, for as long as it lies there.
void set_string_length(mir_symbol& string, uint32_t length) {
    // With a length of 20 and 12 bytes left, length becomes 12 and uncut_length 20, so that
    // base.next can still step by 20. Where the string fits, uncut_length is 0. The start and end
    // of the string must be set before.
    string.length = static_cast<uint32_t>(std::min<size_t>(length, string.after - string.contents));
    string.uncut_length = string.length < length ? length : 0;
}

/// One call of at.base. Each step is false after a fatal error.
class Overlay {
public:
    // The position index starts just behind the source and moves on with each argument read, so
    // the steps have to run in the order of the argument list.
    Overlay(BuiltinCall& call, const Source& source, int first_position)
        : call_(call), source_(source), next_(first_position) {}

    // Each step uses what the ones before it found. Only place_target changes the target, so a
    // call refused by an earlier step leaves it as it was.
    bool lay() { return check_source() && read_position() && read_sizes() && place_target(); }

private:
    std::vector<int32_t> read_numbers() {
        std::vector<int32_t> numbers;
        // The first string or array ends the list. In the position list that argument is the
        // target, so a target has to be one of the two.
        while (call_.has_arg(next_) && !call_.arg(next_).has(sym::STRING | sym::ARRAY)) {
            numbers.push_back(call_.long_arg(next_++));
        }
        return numbers;
    }

    bool check_source() {
        if (!from_.has(sym::STRING | sym::ARRAY)) mir_fatal("at_base: at table no array or string or pointer\n");
        // mir_fatal returns to its caller, so the failed state of the call has to be asked before
        // going on.
        if (call_.failed() || !require_storage(from_, "at.base")) return false;
        mir_clean_dirty(from_);
        extents_ = extents_of(from_);
        return true;
    }

    bool read_position() {
        position_ = read_numbers();
        if (position_.size() > extents_.size()) {
            mir_fatal(
                "base_at: wrong element specification of '%s' base_dims - base_dims_buf > no_base_dims (%zu > %zu) \n",
                from_.name, position_.size(), extents_.size());
            return false;
        }
        // Missing subscripts count as 1: for extents {20, 3, 4} a single 5 becomes {5, 1, 1}, the
        // fifth character of the first element.
        position_.resize(extents_.size(), 1);
        const auto is_within = [](int32_t index, int32_t extent) { return index >= 1 && index <= extent; };
        target_ = call_.has_arg(next_) ? &call_.arg(next_++) : nullptr;
        // Subscripts run from 1 to the extent. The type test in the next branch may use the target
        // because a null one is caught here.
        if (!target_ || !target_->has(sym::BASED) || !std::ranges::equal(position_, extents_, is_within)) {
            mir_fatal("base_at: No base\n");
        } else if ((target_->flags ^ from_.flags) & sym::kType) {
            mir_fatal("base_at: type mismatch\n");
        }
        return !call_.failed();
    }

    bool read_sizes() {
        const std::vector<int32_t> asked = read_numbers();
        // The target's own extents are the defaults, which the sizes asked for then replace one by
        // one.
        sizes_ = extents_of(*target_);
        if (asked.size() > sizes_.size()) {
            mir_fatal("base_at: wrong element specification of '%s' at_dims - at_dims_buf > no_at_dims (%zu > %zu) \n",
                      target_->name, asked.size(), sizes_.size());
            return false;
        }
        for (size_t i = 0; i < asked.size(); ++i) {
            if (asked[i] > 0) sizes_[i] = asked[i];
            // A negative size means the rest of the source's dimension: extent 20 at position 5
            // gives 16. A dimension that the source lacks gives 0, which the size check then
            // refuses. An asked size of 0 keeps the default.
            if (asked[i] < 0) sizes_[i] = i < extents_.size() ? extents_[i] - position_[i] + 1 : 0;
        }
        auto size = static_cast<int64_t>(from_.has(sym::STRING) ? 1 : element_size(from_));
        // Capping after each factor keeps the 64-bit product from overflowing, whatever the number
        // of dimensions.
        for (const int32_t count : sizes_) size = std::min<int64_t>(size * count, INT32_MAX);
        const auto room = static_cast<int64_t>(mir_symbol_size(from_));
        if (size <= 0 || size > room) mir_fatal("base_at: base_size %ld at_size %ld\n", room, size);
        return !call_.failed();
    }

    bool place_target() {
        // The elements of a multi-language array have headers: another array can only lie on whole ones.
        const bool has_headers = mir_is_ml_symbol(from_);
        const bool takes_elements = has_headers && target_->has(sym::ARRAY);
        std::vector<int32_t> indices = position_;
        // A string's element is addressed by its subscripts and then a length: the source's full
        // length where whole elements are needed, otherwise the length asked for.
        if (from_.has(sym::STRING))
            indices.push_back(takes_elements ? static_cast<int32_t>(from_.length) : sizes_.front());
        const std::optional<mir_symbol> element = mir_element_symbol(from_, indices);
        // Tested before the target is written to, so that a refusal here changes nothing either.
        if (!element || (takes_elements && element->has(sym::EXPR))) {
            mir_fatal("Can't put base at in at.base() offset is wrong\n");
            return false;
        }

        mir_symbol& target = *target_;
        const bool is_view = element->has(sym::EXPR) && element->has(sym::TSS_STRING) && data_languages_active();
        const std::span<char> storage = storage_from(from_);
        // Both bits are cleared first, so the target ends up with exactly one of them.
        target.flags = (target.flags & ~(sym::EXPR | sym::POINTER)) | (is_view ? sym::EXPR : sym::POINTER);
        target.take_flags(sym::TSS_STRING, from_);
        target.contents = element->contents;
        target.begin = element->begin;
        target.basic_version = element->basic_version;
        // A view ends with its element. Any other target ends where the source's storage ends,
        // which lets base.next walk on through the rest of it.
        target.after = is_view ? element->after : storage.data() + storage.size();
        // Needs the start and end set above, because a plain string is cut to what lies between
        // them.
        shape_target(has_headers || is_view ? std::optional(element->length) : std::nullopt);
        borrow(call_.process(), target, source_);
        return true;
    }

    void shape_target(std::optional<uint32_t> string_length) {
        if (string_length) sizes_.front() = static_cast<int32_t>(*string_length);
        if (target_->has(sym::ARRAY)) {
            // Undoes the order of extents_of: {20, 3, 4} becomes {3, 4, 20}, as the dimension
            // table expects the string length last.
            if (target_->has(sym::STRING)) std::ranges::rotate(sizes_, sizes_.begin() + 1);
            build_dimension_table(*target_, sizes_);
        } else if (string_length) {
            target_->length = *string_length;
            target_->uncut_length = 0;
        } else {
            set_string_length(*target_, sizes_.front());
        }
    }

    BuiltinCall& call_;
    const Source source_;
    // Initialized from source_, which therefore has to be declared before it.
    mir_symbol& from_ = *source_.symbol;
    mir_symbol* target_ = nullptr;
    int next_;  // argument
    // All three follow the order of the subscripts, a string's length first, and the positions
    // count from 1.
    std::vector<int32_t> extents_, position_, sizes_;
};

BuiltinResult at_base(BuiltinCall& call) {
    // A single long as first argument is a process number, followed by a name, and positions start
    // at argument 2. Anything else, also an array of longs, is the source itself, with positions
    // from argument 1.
    const bool names_process = (call.arg(0).flags & (sym::LONG | sym::ARRAY)) == sym::LONG;
    const std::optional<Source> source =
        names_process ? find_source(call, 1, 0) : Source{&call.process(), &call.arg(0)};
    return call.return_long(source && Overlay(call, *source, names_process ? 2 : 1).lay() ? 0 : -1);
}

/// The variables that base.next has moved off their storage. They have none until they are moved back.
struct StrayVariables : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kOther;

    struct Place {
        const char* end;
        // Falls as the variable moves forward; it may drop below 0 or exceed the storage while the
        // variable is astray.
        int64_t bytes_before_end;
        int64_t bytes_known;  // to lie before the end
    };

    std::map<const mir_symbol*, Place> places;
};

/// A symbol knows only where its storage ends. The variable that ends there too and begins first is the owner.
int64_t size_of_storage_before(const char* end) {
    // With one fixed end, the symbol with the most bytes begins first: of two that hold 100 and 40
    // bytes before it, the result is 100. It is 0 when none ends there.
    int64_t size = 0;
    for (const mir_process* process : all_processes()) {
        for (const auto& instance : process->instances) {
            for (const mir_symbol* symbol : instance->symbols) {
                if (symbol && symbol->after == end && symbol->has(sym::STRING | sym::ARRAY) &&
                    !symbol->has(sym::EXPR)) {
                    size = std::max(size, std::ssize(storage_from(*symbol)));
                }
            }
        }
    }
    return size;
}

BuiltinResult base_next(BuiltinCall& call) {
    mir_symbol& variable = call.arg(0);
    if (call.argc() > 2) return call.return_nothing();
    const bool can_move = variable.has(sym::BASED | sym::POINTER) && !variable.has_own_value() &&
                          !(variable.has(sym::EXPR) && variable.basic_version != 0);
    if (!can_move) return call.fail("%s", mr_text(MR_TYPEMIS));

    auto& strays = call.process().extension<StrayVariables>().places;
    const int64_t rest = std::ssize(storage_from(variable));
    StrayVariables::Place place{variable.after, rest, rest};
    // Taking the record out also discards a stale one of a variable that has storage again. It is
    // put back below if the variable is still astray.
    const auto stray = strays.extract(&variable);
    // Without storage, the variable can only go on from a record with the same end; otherwise it
    // stays as it is.
    if (!variable.contents && (!stray || stray.mapped().end != variable.after)) return call.return_nothing();
    if (!variable.contents) place = stray.mapped();

    const bool is_plain_string = variable.has(sym::STRING) && !variable.has(sym::ARRAY);
    // A string that was cut still moves by its full length, which uncut_length holds.
    const int64_t step = is_plain_string ? std::max(variable.length, variable.uncut_length) : element_size(variable);
    constexpr int64_t kFarAway = INT64_MAX / 2;
    // Moving forward shortens the distance to the end: 100 bytes, a step of 20 and a count of 2
    // leave 60. A negative count moves back. The clamp bounds a distance that builds up over many
    // calls.
    place.bytes_before_end = std::clamp(place.bytes_before_end - step * call.long_arg_or(1, 1), -kFarAway, kFarAway);
    // Only a move to before the known bytes needs the search through all processes.
    if (place.bytes_before_end > place.bytes_known) {
        place.bytes_known = std::max(place.bytes_known, size_of_storage_before(variable.after));
    }

    // With 12 bytes left and a step of 20, a plain string stays and is cut to 12. Array elements
    // and multi-language strings have to fit whole.
    const int64_t least = is_plain_string && !mir_is_ml_symbol(variable) ? 1 : step;
    if (place.bytes_before_end < least || place.bytes_before_end > place.bytes_known) {
        // The end stays in the symbol, and the place is kept with it, so that a move the other way
        // can bring the variable back.
        variable.contents = nullptr;
        strays[&variable] = place;
        return call.return_nothing();
    }
    variable.contents = variable.after - place.bytes_before_end;
    if (is_plain_string) set_string_length(variable, static_cast<uint32_t>(step));
    return call.return_nothing();
}

constexpr builtin_entry kOverlayBuiltins[] = {
    {"base.extern", base_extern, "[long] (ref void variable, const string name(), long process)",
     "base.extern(variable, name, process) lays the BASED variable onto the global variable of the name in the "
     "process; 1, or 0."},
    {"at.base", at_base, "[long] (void source, ...)",
     "at.base(source, position, ..., target, [size, ...]) lays the BASED target onto the element of the source at the "
     "position; 0, or -1."},
    {"base.next", base_next, "void (ref void variable, [long count])",
     "Moves the BASED variable n elements on (1 by default)."},
};

}  // namespace

BuiltinFamily overlay_builtins() {
    return {"overlays", kOverlayBuiltins};
}

}  // namespace tarv::builtins
