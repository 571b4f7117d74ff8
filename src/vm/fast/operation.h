#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <string_view>

#include "vm/interpreter/state.h"

namespace tarv {
struct FunctionEntry;
struct mir_symbol;
struct oic_instance;
}  // namespace tarv

namespace tarv::fast {

/// What an operation does with its operands x, y, z and w. The form for doubles follows that for longs. Those that are
/// marked with "!" can restart.
enum class Code : uint16_t {
    // x = y op z, in the order of Operation. All but the first three for longs: !
    kAddLong,
    kAddDouble,
    kSubtractLong,
    kSubtractDouble,
    kMultiplyLong,
    kMultiplyDouble,
    kDivideLong,
    kDivideDouble,
    kRemainderLong,
    kRemainderDouble,
    kDivideByConstant,  // z is a Divisor
    kRemainderByConstant,
    kDivideByPowerOfTwo,  // of the exponent `level`, `count` being one less than the power
    kRemainderByPowerOfTwo,
    // x = y op z for doubles that only such an operation of the same statement reads, which checks its result for
    // both: an operand that is not finite makes that not finite either (see `check_results_once`).
    kAddDoubleUnchecked,
    kSubtractDoubleUnchecked,
    kMultiplyDoubleUnchecked,
    kDivideDoubleUnchecked,
    // x = y * z + w, y * z - w and w - y * z, for a product that the sum or difference next to it reads alone (see
    // `fuse_products`). The product is rounded on its own, and not checked. The first three check the result: !
    kMultiplyAddDouble,
    kMultiplySubtractDouble,
    kSubtractProductDouble,
    kMultiplyAddDoubleUnchecked,
    kMultiplySubtractDoubleUnchecked,
    kSubtractProductDoubleUnchecked,

    // x = y, with a conversion or none.
    kMoveLong,
    kMoveDouble,
    kTruncate,
    kWiden,
    kNegateDouble,

    // ! Between the number x and the symbol that y points to.
    kLoadLong,
    kLoadDouble,
    kStoreLong,
    kStoreDouble,

    // ! x = the ArrayShape of the array y, which must have `count` dimensions and the type `level`.
    kCheckArray,
    kCheckLongList,  // the same for one dimension of longs
    kCheckDoubleList,
    // ! Of the array whose ArrayShape is y: z is a subscript, and w the offset of those before it.
    kSubscript,  // x = the offset with this one, which is of the dimension with the index `level`
    kLoadLongElement,
    kLoadDoubleElement,
    kStoreLongElement,
    kStoreDoubleElement,
    kLoadLongOfList,  // the same four for an array with one dimension, where w is none
    kLoadDoubleOfList,
    kStoreLongOfList,
    kStoreDoubleOfList,
    kLoadStringElement,  // x is a text, and w the whole offset; this one cannot restart

    // Texts are string_views of single-byte fields.
    kLoadText,       // ! x = the field of the symbol that y points to
    kLoadCleanText,  // ! the same, with nothing stale behind its NUL; z is null, or the Pieces noted before it
    kSlice,          // ! x = w bytes of y, from the position z on
    kTextsDiffer,    // x = whether y and z do
    kCompareTexts,   // x = the sign of their order
    kStoreText,      // ! the symbol that y points to = the text x
    kStoreJoined,    // ! the same for the Pieces x
    kStoreList,      // ! the same, and the rest of the field is filled

    // The stack entry x becomes y.
    kPushVariable,
    kPushLong,
    kPushDouble,
    kPushLiteral,
    kPushElement,  // of the array y itself, with z and w as above, which have been checked

    kKernel,           // x = what kernel number `count` of the builtin_entry w gives for y and z
    kCheckFields,      // ! x is a FieldCheck, before the kernels that the trace has taken out of its loop
    kEarlyKernel,      // one of those: kKernel, but for telling the process
    kKernelCalled,     // where that kernel was: the built-in w is the last that the process has called
    kSquareRoot,       // x = the square root of y, by the built-in w's kernel that the fast tier knows so
    kNoteBuiltin,      // x = the built-in that the process has called last (see Op::notes_builtin)
    kDropTemporaries,  // y is the CallSite of the function that the statement lies in, or null (see CallSite)
    kLine,     // ! restarts at its LINE, which has a breakpoint; other LINEs have no operation (see LinesPassed)
    kRestart,  // ! always: what follows is for the reference loop

    // Links: they go to `target` when y and z compare so. Within a call of the trace, w is null or its WithinCalls.
    kJump,
    kIfLess,
    kIfLessOrEqual,
    kIfEqual,
    kIfNotEqual,
    kIfDoubles,  // `count` is a set of Signs
    kCountUp,    // adds x to y, and then is kIfLessOrEqual
    kSelect,     // takes one of the jumps that follow, by the entry of the SwitchTable z that the long y selects

    kCall,  // ! x is a CallSite; the trace has run `count` ticks once it has entered the function
    // The parameter x gets the argument y, which has been checked.
    kLendStorage,  // y is a stack entry
    kPassText,
    // ! Return the value y. z is null, or the function's References. The trace has run `count` ticks.
    kReturnLong,
    kReturnDouble,
    kReturnNothing,
    // The same, to a call that the trace has made, which goes on after it: x is the stack entry for the result, and w
    // the CallSite.
    kReturnHereLong,
    kReturnHereDouble,
    kReturnHereNothing,
    // The same with a value, for a call that keeps strings and has no references.
    kReturnHereKeptLong,
    kReturnHereKeptDouble,

    kStep,         // the reference loop runs the instruction at `place`; `count` jumps follow, for where it may lead
    kStepReturn,   // the same for a RET
    kStepBuiltin,  // the same for a call of a built-in: x its BuiltinSite, decoded once, y the instruction after it, z
                   // the builtin_entry, w the stack entry of its first argument (or of its result, without any)

    kStop,
    // The codes above this one stand for two operations that often follow each other.
};

enum Signs : int32_t { kNegative = 1, kZero = 2, kPositive = 4, kAllSigns = 7 };

/// Where a process is, between two instructions.
struct Place {
    const uint8_t* pc = nullptr;
    int32_t top = -1;
    bool is_clean = false;  // it is known that the statement has made no temporary strings

    bool operator==(const Place&) const = default;
};

/// An operand, whose type the operation knows.
class Address {
public:
    Address() = default;
    Address(const void* pointer) : pointer_(const_cast<void*>(pointer)) {}

    template <class Value>
    Value& as() const {
        return *static_cast<Value*>(pointer_);
    }

    void* get() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    bool operator==(const Address&) const = default;

private:
    void* pointer_ = nullptr;
};

struct Op;
struct CallSite;

/// The LINEs that a trace has passed since it was entered, or since its last step: the process's line is that of the
/// last when it leaves the trace or follows a link, and each of them then counts once more. The counts wait in
/// `passes` (see `count_lines`). An instance has its counters from the start, and they never move.
struct LinesPassed {
    int32_t line;
    std::span<uint32_t* const> counters;  // of those that count
    uint32_t passes = 0;                  // not yet in the counters
};

struct Trace {
    Op* first = nullptr;
    int32_t ticks = INT32_MAX;  // of its longest path; no slice covers a trace that is not there
};

struct Op {
    Code code = Code::kStop;
    uint8_t level = 0;
    /// A trace checks the last subscript of an element where it reads or writes the element, which may be after calls
    /// of built-ins that the reference loop makes only after its check. Such a check restarts with the built-in that
    /// the process had called last at the restart point, which a kNoteBuiltin before the first call of the statement
    /// has noted. Both the check and that call have this.
    bool notes_builtin = false;
    int32_t count = 0;
    Address x, y, z, w;

    /// Where the process is when the trace is left here, by a link or by a restart, and the ticks that it took to
    /// get there.
    int32_t ticks = 0;
    LinesPassed* lines = nullptr;  // before this operation, or none
    CallSite* callee = nullptr;    // the innermost call of the trace that `place` lies in, if any (see CallSite)
    Trace target;                  // of a link: the trace that starts at `place`, once there is one
    Place place;
};

/// What kCheckArray or a check of a list has found of an array, for the operations after it that address its elements:
/// every dimension's stride is the product of the counts within it, so that subscripts that lie within their counts
/// address an element that lies within the array's storage. It holds until a call or a return of the trace, which may
/// lend the array other storage.
struct ArrayShape {
    char* contents = nullptr;
    DimensionTable dimensions;  // innermost first: for a string array, the string's length
};

struct Bytes {
    const char* data;
    size_t size;
};

/// What must hold where a trace starts for a kernel of texts to give the same all through it, as often as its loop
/// goes round: the fields that it reads are plain texts, clean where the trace cleans them, and no operation of the
/// trace writes to any of them.
struct FieldCheck {
    std::span<mir_symbol* const* const> fields;
    std::span<mir_symbol* const* const> cleaned;  // those of them that the trace loads clean
    std::span<const Bytes> written;               // at fixed addresses
    std::span<mir_symbol* const* const> stores;   // to the value of each of these symbols
    std::span<const mir_symbol* const> elements;  // to elements of each of these arrays
};

/// A long above 1, by which a multiplication divides.
struct Divisor {
    /// The multiplier is 2 to the power `shift` divided by the number, rounded up, and lies below 2 to the power 32,
    /// so that its product with any long fits. With a shift of 31 and the number's bits, the product's error stays
    /// below one part of the number: a quotient that is not whole lies at least that far from the next whole one.
    explicit Divisor(int32_t number)
        : value(number),
          shift(31 + std::bit_width(static_cast<uint32_t>(number - 1))),
          multiplier(static_cast<int64_t>((static_cast<unsigned __int128>(1) << shift) / number) + 1) {}

    /// That of a negative dividend lies just below its true one, and so rounds toward zero one higher.
    int32_t quotient(int32_t dividend) const {
        return static_cast<int32_t>(int64_t{dividend} * multiplier >> shift) + (dividend < 0);
    }

    int32_t value;
    int32_t shift;
    int64_t multiplier;
};

/// A long divided by 2 to the power `exponent`, from 1 to 30, rounded toward zero as the processor divides; `mask` is
/// one less than the power.
constexpr int32_t quotient_by_power_of_two(int32_t dividend, int exponent, int32_t mask) {
    return (dividend + ((dividend >> 31) & mask)) >> exponent;
}

/// The rest of that division, whose sign is the dividend's.
constexpr int32_t remainder_by_power_of_two(int32_t dividend, int32_t mask) {
    const int32_t bias = (dividend >> 31) & mask;
    return ((dividend + bias) & mask) - bias;
}

using Pieces = std::span<const std::string_view* const>;

struct Reference {
    mir_symbol* parameter;
    int32_t index;                   // among the arguments
    StackEntry* argument = nullptr;  // of a return to a call of the trace, whose entries are known and never move
};

using References = std::span<const Reference>;

/// A call made by a trace. One that enters its function defers its frame, unless the process is profiled: the frame is
/// pushed only when the process leaves the trace, or restarts, within the function, or follows a link from there, and
/// a return within the trace pops none. Until then nothing can see the frames, and the trace does what a frame would.
struct CallSite {
    FunctionEntry* function;
    bool enters;            // the call also does what the function's SUB_TEXT does, but for binding its parameters
    bool checks_recursion;  // it enters a function that has parameters or locals
    // The trace returns from it with a value, and nothing that it does in between touches the string stack: the mark is
    // then the same all through the call, and the call takes none (see `keep_string_marks`).
    bool keeps_strings = false;
    int32_t depth;  // of the deferred frames below its own
    // While the frames take fewer bytes, they are fewer than kLeastCallDepth with the deferred ones, which no limit is.
    ptrdiff_t shallow_bytes;
    CallSite* caller;  // the call of the trace that it lies in, if any
    CallFrame frame;   // what the call pushes, but for the string stack's mark, which it takes then
    Op continuation;   // a jump to where the caller goes on; its x is the stack entry for the result

    // Of the present run of the trace, set by the call: the string stack's mark then, and whether the frame is there.
    StringMark mark;
    bool is_pushed = false;
};

}  // namespace tarv::fast
