#include "vm/fast/invariants.h"

#include <algorithm>

#include "vm/builtin.h"
#include "vm/fast/texts.h"
#include "vm/interpreter/symbol_stack.h"

namespace tarv::fast {
namespace {

/// What an operation writes to, besides the process's state.
enum class Target {
    kNothing,
    kResult,   // x
    kEntry,    // the stack entry x
    kShape,    // the ArrayShape x
    kCounter,  // the long y
    kValue,    // the value of the symbol that y points to
    kElement,  // an element of the array whose ArrayShape is y
    kCleaned,  // kResult, and the bytes behind the NUL of the string that y points to
    kAnything,
};

Target target_of(Code code) {
    switch (code) {
        case Code::kAddLong... Code::kNegateDouble:
        case Code::kLoadLong:
        case Code::kLoadDouble:
        case Code::kSubscript:
        case Code::kLoadLongElement:
        case Code::kLoadDoubleElement:
        case Code::kLoadLongOfList:
        case Code::kLoadDoubleOfList:
        case Code::kLoadStringElement:
        case Code::kLoadText:
        case Code::kSlice:
        case Code::kTextsDiffer:
        case Code::kCompareTexts:
        case Code::kKernel:
        case Code::kSquareRoot: return Target::kResult;
        case Code::kPushVariable... Code::kPushElement: return Target::kEntry;
        case Code::kCheckArray... Code::kCheckDoubleList: return Target::kShape;
        case Code::kCountUp: return Target::kCounter;
        case Code::kStoreLong:
        case Code::kStoreDouble:
        case Code::kStoreText:
        case Code::kStoreJoined:
        case Code::kStoreList: return Target::kValue;
        case Code::kStoreLongElement:
        case Code::kStoreDoubleElement:
        case Code::kStoreLongOfList:
        case Code::kStoreDoubleOfList: return Target::kElement;
        case Code::kLoadCleanText: return Target::kCleaned;
        case Code::kDropTemporaries:
        case Code::kLine:
        case Code::kRestart:
        case Code::kJump... Code::kIfDoubles:
        case Code::kSelect: return Target::kNothing;
        default: return Target::kAnything;
    }
}

/// The bytes of what the operation writes where it knows.
size_t size_of(const Op& op, Target target) {
    switch (target) {
        case Target::kEntry: return sizeof(StackEntry);
        case Target::kShape: return sizeof(ArrayShape);
        case Target::kCounter: return sizeof(int32_t);
        default: break;
    }
    switch (op.code) {
        case Code::kAddLong:
        case Code::kSubtractLong:
        case Code::kMultiplyLong:
        case Code::kDivideLong:
        case Code::kRemainderLong:
        case Code::kDivideByConstant:
        case Code::kRemainderByConstant:
        case Code::kDivideByPowerOfTwo:
        case Code::kRemainderByPowerOfTwo:
        case Code::kMoveLong:
        case Code::kTruncate:
        case Code::kLoadLong:
        case Code::kLoadLongElement:
        case Code::kLoadLongOfList:
        case Code::kTextsDiffer:
        case Code::kCompareTexts: return sizeof(int32_t);
        case Code::kKernel:
            switch (op.w.as<const builtin_entry>().kernels[op.count].result) {
                case Kernel::Value::kLong: return sizeof(int32_t);
                case Kernel::Value::kText: return sizeof(KernelText);
                default: return sizeof(double);
            }
        case Code::kSubscript: return sizeof(size_t);
        case Code::kLoadStringElement:
        case Code::kLoadText:
        case Code::kLoadCleanText:
        case Code::kSlice: return sizeof(std::string_view);
        default: return sizeof(double);
    }
}

bool is_temporary(std::span<const Address> temporaries, Address value) {
    return std::ranges::find(temporaries, value) != temporaries.end();
}

bool overlap(Bytes a, Bytes b) {
    return a.data < b.data + b.size && b.data < a.data + a.size;
}

/// Where a symbol's value is, as far as it can be written.
Bytes value_of(const mir_symbol& symbol) {
    return {symbol.contents, symbol.has(sym::STRING) ? symbol.length : sizeof(double)};
}

class Hoisting {
public:
    Hoisting(std::span<const Op> ops, size_t checks, std::span<mir_symbol* const> variables,
             std::span<const Address> temporaries)
        : ops_(ops), checks_(checks), variables_(variables), temporaries_(temporaries) {}

    /// The kernels that can be taken out, with the loads of their fields. False when nothing can be, as an operation
    /// may write anywhere.
    bool find() {
        if (std::ranges::any_of(ops_, [](const Op& op) { return target_of(op.code) == Target::kAnything; })) {
            return false;
        }
        for (size_t index = 0; index < ops_.size(); ++index) {
            if (ops_[index].code == Code::kKernel) consider(index);
        }
        // A load of a field that no kernel takes is taken out of the loop alone.
        for (size_t index = 0; index < ops_.size(); ++index) {
            if (is_field_load(ops_[index]) && std::ranges::find(loads_, index) == loads_.end()) {
                kernels_.push_back(kNoKernel);
                loads_of_.push_back({index});
                loads_.push_back(index);
            }
        }
        return true;
    }

    /// The subscripts of arrays checked at the start that are longs at fixed addresses, which no operation writes to
    /// there, added to an offset that is as fixed: they give the same all through the trace. Such a long has a value of
    /// its own, which nothing else reaches: it cannot be based at, and a reference parameter bound to it is a copy.
    void find_subscripts(std::span<const Bytes> written) {
        for (size_t index = 0; index < ops_.size(); ++index) {
            const Op& op = ops_[index];
            if (op.code != Code::kSubscript || is_temporary(op.z) || std::ranges::count(ops_, op.x, &Op::x) != 1) {
                continue;
            }
            const Op* const check = producer_of(op.y);
            const bool is_checked_first = check && check->code == Code::kCheckArray && check < ops_.data() + checks_;
            const bool has_fixed_offset =
                !is_temporary(op.w) ||
                std::ranges::any_of(subscripts_, [&](size_t subscript) { return ops_[subscript].x == op.w; });
            const Bytes value = bytes_of_subscript(op);
            if (!is_checked_first || !has_fixed_offset ||
                std::ranges::any_of(written, [&](Bytes bytes) { return overlap(value, bytes); })) {
                continue;
            }
            subscripts_.push_back(index);
        }
    }

    static Bytes bytes_of_subscript(const Op& op) { return {static_cast<const char*>(op.z.get()), sizeof(int32_t)}; }

    const std::vector<size_t>& subscripts() const { return subscripts_; }

    /// Fills the check, but for the strings that the trace cleans. What an operation computes into a place of the
    /// trace's own is no variable's.
    bool describe(std::vector<mir_symbol* const*>& stores, std::vector<mir_symbol* const*>& cleaners,
                  std::vector<Bytes>& written, std::vector<const mir_symbol*>& elements) const {
        const auto write = [&](const Op& op, Address at, Target target) {
            if (!is_temporary(at)) written.push_back({static_cast<const char*>(at.get()), size_of(op, target)});
        };
        for (const Op& op : ops_) {
            switch (const Target target = target_of(op.code)) {
                case Target::kResult:
                case Target::kEntry:
                case Target::kShape: write(op, op.x, target); break;
                case Target::kCounter: write(op, op.y, target); break;
                case Target::kCleaned:
                    write(op, op.x, target);
                    cleaners.push_back(&op.y.as<mir_symbol* const>());
                    break;
                case Target::kValue: stores.push_back(&op.y.as<mir_symbol* const>()); break;
                case Target::kElement: {
                    const Op* const check = producer_of(op.y);
                    if (!check || target_of(check->code) != Target::kShape) return false;
                    elements.push_back(&check->y.as<const mir_symbol>());
                    break;
                }
                default: break;
            }
        }
        return true;
    }

    std::vector<mir_symbol* const*> fields() const {
        std::vector<mir_symbol* const*> fields;
        for (const size_t load : loads_) {
            mir_symbol* const* const field = &ops_[load].y.as<mir_symbol* const>();
            if (std::ranges::find(fields, field) == fields.end()) fields.push_back(field);
        }
        return fields;
    }

    /// Keeps the kernels whose fields pass the test, and the loads of those.
    template <class Test>
    void keep_if(Test passes) {
        std::vector<size_t> kept_kernels, kept_loads;
        for (size_t index = 0; index < kernels_.size(); ++index) {
            std::vector<mir_symbol* const*> fields;
            for (const size_t load : loads_of_[index]) fields.push_back(&ops_[load].y.as<mir_symbol* const>());
            if (!passes(std::span<mir_symbol* const* const>(fields))) continue;
            kept_kernels.push_back(kernels_[index]);
            for (const size_t load : loads_of_[index]) {
                if (std::ranges::find(kept_loads, load) == kept_loads.end()) kept_loads.push_back(load);
            }
        }
        kernels_ = std::move(kept_kernels);
        loads_ = std::move(kept_loads);
    }

    std::vector<size_t> kernels() const {
        std::vector<size_t> kernels;
        std::ranges::copy_if(kernels_, std::back_inserter(kernels), [](size_t kernel) { return kernel != kNoKernel; });
        return kernels;
    }

private:
    static constexpr size_t kNoKernel = SIZE_MAX;

    bool is_field_load(const Op& op) const {
        return (op.code == Code::kLoadText || op.code == Code::kLoadCleanText) && is_temporary(op.x) &&
               is_variable(op.y);
    }

    bool is_temporary(Address value) const { return fast::is_temporary(temporaries_, value); }

    bool is_variable(Address reference) const {
        const auto* const pointer = static_cast<mir_symbol* const*>(reference.get());
        return pointer >= variables_.data() && pointer < variables_.data() + variables_.size();
    }

    const Op* producer_of(Address value) const {
        for (const Op& op : ops_) {
            if (op.x == value && target_of(op.code) != Target::kNothing) return &op;
        }
        return nullptr;
    }

    /// A kernel whose every argument is the field of a variable, which it puts where only later operations read.
    void consider(size_t kernel) {
        const Op& op = ops_[kernel];
        const int argc = op.w.as<const builtin_entry>().kernels[op.count].argc;
        if (argc == 0 || !is_temporary(op.x) || std::ranges::count(ops_, op.x, &Op::x) != 1) return;
        std::vector<size_t> loads;
        for (const Address argument : {op.y, op.z}) {
            if (loads.size() == static_cast<size_t>(argc)) break;
            const auto load = std::ranges::find_if(ops_.first(kernel), [&](const Op& candidate) {
                return candidate.x == argument && is_field_load(candidate);
            });
            if (load == ops_.first(kernel).end()) return;
            loads.push_back(load - ops_.begin());
        }
        kernels_.push_back(kernel);
        loads_of_.push_back(loads);
        for (const size_t load : loads) {
            if (std::ranges::find(loads_, load) == loads_.end()) loads_.push_back(load);
        }
    }

    std::span<const Op> ops_;
    size_t checks_;  // at the start
    std::span<mir_symbol* const> variables_;
    std::span<const Address> temporaries_;
    std::vector<size_t> kernels_;                // or kNoKernel for a load alone
    std::vector<std::vector<size_t>> loads_of_;  // of each
    std::vector<size_t> loads_;
    std::vector<size_t> subscripts_;  // in their order
};

/// The check for these fields. Cleaning one of them writes nothing when it is clean; cleaning any other string may.
struct Check {
    Check(std::span<mir_symbol* const* const> fields, std::span<mir_symbol* const* const> cleaners,
          std::vector<mir_symbol* const*> stores)
        : fields(fields.begin(), fields.end()), stores(std::move(stores)) {
        for (mir_symbol* const* const cleaner : cleaners) {
            auto& list = std::ranges::find(fields, cleaner) == fields.end() ? this->stores : cleaned;
            if (std::ranges::find(list, cleaner) == list.end()) list.push_back(cleaner);
        }
    }

    FieldCheck view(std::span<const Bytes> written, std::span<const mir_symbol* const> elements) const {
        return {.fields = fields, .cleaned = cleaned, .written = written, .stores = stores, .elements = elements};
    }

    std::vector<mir_symbol*const*> fields, cleaned, stores;
};

}  // namespace

void take_out_invariants(std::vector<Op>& ops, size_t& checks, const Place& start, TraceCache& cache,
                         std::span<mir_symbol* const> variables, std::span<const Address> temporaries) {
    // Where the trace does not go round, the check would cost more than it saves.
    const bool closes_loop = std::ranges::any_of(ops, [&](const Op& op) {
        return op.code >= Code::kJump && op.code <= Code::kCountUp && op.place == start && !op.callee;
    });
    if (!closes_loop) return;
    Hoisting hoisting(ops, checks, variables, temporaries);
    std::vector<mir_symbol*const*> stores, cleaners;
    std::vector<Bytes> written;
    std::vector<const mir_symbol*> elements;
    if (!hoisting.find() || !hoisting.describe(stores, cleaners, written, elements)) return;
    // A field that the trace writes to now is likely to be written to whenever it runs.
    hoisting.keep_if([&](std::span<mir_symbol* const* const> fields) {
        return are_left_alone(Check(fields, cleaners, stores).view(written, elements));
    });
    hoisting.find_subscripts(written);
    const Check kept(hoisting.fields(), cleaners, stores);
    if (kept.fields.empty() && hoisting.subscripts().empty()) return;

    const FieldCheck check{.fields = cache.keep_all<mir_symbol* const*>(kept.fields),
                           .cleaned = cache.keep_all<mir_symbol* const*>(kept.cleaned),
                           .written = cache.keep_all<Bytes>(written),
                           .stores = cache.keep_all<mir_symbol* const*>(kept.stores),
                           .elements = cache.keep_all<const mir_symbol*>(elements)};
    // Every load of a field gives the same all through the trace, so it is made once, at the start, into the place
    // that it has. A field that the trace cleans is clean, so a load that would clean it reads it as it is.
    std::vector<Op> early;
    if (!kept.fields.empty()) early.push_back({.code = Code::kCheckFields, .x = cache.keep(check)});
    for (const Op& op : ops) {
        const bool loads_field = op.code == Code::kLoadText || op.code == Code::kLoadCleanText;
        if (!loads_field || !is_temporary(temporaries, op.x) ||
            std::ranges::find(kept.fields, &op.y.as<mir_symbol* const>()) == kept.fields.end()) {
            continue;
        }
        early.push_back(op);
        early.back().code = Code::kLoadText;
    }
    for (const size_t kernel : hoisting.kernels()) {
        early.push_back(ops[kernel]);
        early.back().code = Code::kEarlyKernel;
        ops[kernel].code = Code::kKernelCalled;
    }
    // A subscript out of range restarts at the start, and the reference loop finds the fault where it lies.
    for (const size_t subscript : hoisting.subscripts()) {
        early.push_back(ops[subscript]);
        early.back().notes_builtin = false;
    }
    std::erase_if(ops, [&](const Op& op) {
        const auto is_made_early = [&](Code code) {
            return std::ranges::any_of(early, [&](const Op& made) { return made.code == code && made.x == op.x; });
        };
        if (op.code == Code::kSubscript) return is_made_early(Code::kSubscript);
        return (op.code == Code::kLoadText || op.code == Code::kLoadCleanText) && is_made_early(Code::kLoadText);
    });
    for (Op& op : early) {
        op.place = start;
        op.ticks = 0;
        op.lines = nullptr;
        op.callee = nullptr;
        op.target = {};
    }
    ops.insert(ops.begin() + static_cast<ptrdiff_t>(checks), early.begin(), early.end());
    checks += early.size();
}

bool are_left_alone(const FieldCheck& check) {
    for (mir_symbol* const* const reference : check.cleaned) {
        if ((*reference)->has(sym::DIRTY_SYM)) return false;
    }
    for (mir_symbol* const* const reference : check.fields) {
        const mir_symbol& field = **reference;
        if (!is_plain_text(field.flags) || !field.contents || field.dims != 1) return false;
        const Bytes bytes = value_of(field);
        for (const Bytes written : check.written) {
            if (overlap(bytes, written)) return false;
        }
        for (mir_symbol* const* const store : check.stores) {
            if ((*store)->contents && overlap(bytes, value_of(**store))) return false;
        }
        for (const mir_symbol* const array : check.elements) {
            const ptrdiff_t size = array->after - array->contents;
            if (array->contents && size > 0 && overlap(bytes, {array->contents, static_cast<size_t>(size)})) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace tarv::fast
