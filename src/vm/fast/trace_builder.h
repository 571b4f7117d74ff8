#pragma once

#include <cassert>
#include <optional>
#include <vector>

#include "vm/fast/executor.h"
#include "vm/fast/invariants.h"
#include "vm/fast/trace_cache.h"

namespace tarv::fast {

/// The operations of the trace that is being made.
class TraceBuilder {
public:
    /// `callee` is the call of another trace in which this one starts, if any (see WithinCalls).
    TraceBuilder(TraceCache& cache, const Place& start, CallSite* callee)
        : cache_(cache),
          start_(start),
          start_callee_(callee),
          restart_point_(start),
          callee_(callee),
          restart_callee_(callee) {}

    /// The instructions so far, with the one that is being translated.
    int32_t ticks() const { return ticks_; }
    void begin_instruction() { ++ticks_; }

    /// All instructions so far have had their effect, and have left the process at this place.
    void set_restart_point(const Place& place) {
        restart_point_ = place;
        restart_ticks_ = ticks_;
        restart_callee_ = callee_;
        first_call_.reset();
    }

    /// The calls of built-ins that the trace has made so far.
    int32_t builtin_calls() const { return builtin_calls_; }

    /// The innermost call of the trace whose function is being translated, if any.
    CallSite* callee() const { return callee_; }
    void set_callee(CallSite* site) { callee_ = site; }

    /// A LINE has been passed, which counts with `counter` unless that is null.
    void pass_line(int32_t line, uint32_t* counter) {
        if (counter) counters_.push_back(counter);
        lines_ = cache_.keep_lines({line, cache_.keep_all<uint32_t*>(counters_)});
    }
    /// After a step, which has given the process the lines passed before it.
    void forget_lines() {
        lines_ = nullptr;
        counters_.clear();
    }

    /// Appends an operation that goes on with the next, or restarts.
    void emit(Op op) {
        op.place = restart_point_;
        op.ticks = restart_ticks_;
        op.lines = lines_;
        op.callee = restart_callee_;
        if (calls_builtin(op.code)) {
            ++builtin_calls_;
            if (!first_call_) first_call_ = ops_.size();
        } else if (op.notes_builtin) {
            // What it checks has been addressed within the statement, before a call of a built-in.
            assert(first_call_);
            ops_[*first_call_].notes_builtin = true;
        }
        ops_.push_back(op);
    }

    /// Puts a check that can restart before all other operations, where it restarts at the start of the trace.
    void emit_first(const Op& op) {
        const auto check = ops_.insert(ops_.begin() + checks_, op);
        check->place = start_;
        check->callee = start_callee_;
        ++checks_;
        if (first_call_) ++*first_call_;
    }

    /// The same for one that yields x, which gets a place of its own.
    template <class Value>
    Address compute(Op op) {
        op.x = keep(Value());
        emit(op);
        result_ = op.x;
        temporaries_.push_back(op.x);
        return op.x;
    }

    /// Lets the last operation yield into `variable`, if `value` is what it computes.
    bool redirect(Address value, Address variable) {
        if (!result_ || value != result_ || ops_.back().x != value) return false;
        ops_.back().x = variable;
        return true;
    }

    /// Appends an operation that leaves the trace for `place`, with so many ticks yet to be charged.
    void emit_link(Op op, const Place& place, int32_t ticks) {
        op.place = place;
        op.ticks = ticks;
        op.lines = lines_;
        op.callee = callee_;
        ops_.push_back(op);
    }
    void emit_link(Op op, const Place& place) { emit_link(op, place, ticks_); }

    /// Removes the last operation if it adds to this long in place, and gives what it adds.
    Address take_increment_of(Address variable) {
        if (ops_.empty()) return {};
        const Op last = ops_.back();
        if (last.code != Code::kAddLong || last.x != variable || last.y != variable) return {};
        ops_.pop_back();
        return last.z;
    }

    /// A constant, or room for a value, that lasts as long as the trace.
    template <class Value>
    Value* keep(const Value& value) {
        return cache_.keep(value);
    }
    template <class Value>
    Value* keep_object(Value value) {
        return cache_.keep_object(std::move(value));
    }
    /// Of a span.
    template <class Value>
    Address keep_list(const std::vector<Value>& values) {
        return keep(std::span<const Value>(cache_.keep_all<Value>(values)));
    }

    /// A loop that the trace closes on itself goes on after the checks at its start, if they still hold there.
    Trace finish(bool checks_hold, std::span<mir_symbol* const> variables) {
        check_results_once(ops_, temporaries_);
        fuse_products(ops_);
        // A trace within calls restarts at its start with their frames, which nothing taken out of its loop pushes.
        if (!start_callee_) take_out_invariants(ops_, checks_, start_, cache_, variables, temporaries_);
        note_builtins();
        const bool loops_after_checks =
            !start_callee_ && checks_ > 0 && checks_hold && std::ranges::none_of(ops_, is_step, &Op::code);
        std::vector<size_t> loops;
        for (size_t index = checks_; loops_after_checks && index < ops_.size(); ++index) {
            if (is_link(ops_[index].code) && ops_[index].place == start_ && !ops_[index].callee) loops.push_back(index);
        }
        // Only its own links lead to a trace within calls: those back to its start, within the same call, go round.
        std::vector<size_t> rounds;
        for (size_t index = 0; start_callee_ && index < ops_.size(); ++index) {
            const Op& op = ops_[index];
            if (is_link(op.code) && op.place == start_ && op.callee == start_callee_) rounds.push_back(index);
        }
        keep_string_marks(ops_);
        pair_up(ops_);
        const std::span<Op> kept = cache_.keep_ops(ops_);
        for (const size_t index : loops) kept[index].target = {kept.data() + checks_, ticks_};
        for (const size_t index : rounds) kept[index].target = {kept.data(), ticks_};
        return {kept.data(), ticks_};
    }

private:
    static bool is_step(Code code) { return code == Code::kStep || code == Code::kStepReturn; }
    static bool is_link(Code code) { return code >= Code::kJump && code <= Code::kCountUp; }
    static bool calls_builtin(Code code) {
        return code == Code::kKernel || code == Code::kKernelCalled || code == Code::kSquareRoot;
    }

    /// Puts a kNoteBuiltin before each call that needs one. A kernel that has been taken out of the loop is noted where
    /// the process calls it.
    void note_builtins() {
        if (std::ranges::none_of(ops_, &Op::notes_builtin)) return;
        std::vector<Op> ops;
        for (const Op& op : ops_) {
            if (op.notes_builtin && calls_builtin(op.code)) {
                ops.push_back({.code = Code::kNoteBuiltin, .x = keep<const builtin_entry*>(nullptr)});
            }
            ops.push_back(op);
        }
        ops_ = std::move(ops);
    }

    TraceCache& cache_;
    const Place start_;
    CallSite* const start_callee_;
    std::vector<Op> ops_;
    size_t checks_ = 0;  // the operations that emit_first has put before all others
    int32_t ticks_ = 0;
    int32_t builtin_calls_ = 0;
    std::optional<size_t> first_call_;  // of a built-in, since the restart point
    Place restart_point_;
    int32_t restart_ticks_ = 0;
    LinesPassed* lines_ = nullptr;
    CallSite* callee_ = nullptr;
    CallSite* restart_callee_ = nullptr;
    std::vector<uint32_t*> counters_;
    Address result_;
    std::vector<Address> temporaries_;  // where the operations put what they compute
};

}  // namespace tarv::fast
