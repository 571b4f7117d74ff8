#pragma once

#include <deque>
#include <map>

#include "builtins/dal/variables.h"

namespace tarv::builtins {

/// An element of a DAL's fields, or the place before the first or behind the last.
class DalPosition {
public:
    /// Before the first.
    explicit DalPosition(dal_descriptor& dal) : dal_(&dal) {}
    DalPosition(dal_descriptor& dal, const dal_field& field, int32_t element)
        : dal_(&dal), field_(static_cast<int32_t>(&field - dal.fields.data())), element_(element) {}

    static DalPosition first(dal_descriptor& dal);
    static DalPosition last(dal_descriptor& dal);

    void next();
    void previous();

    bool is_on_element() const { return field_ >= 0 && field_ < std::ssize(dal_->fields); }
    int32_t field_index() const { return field_; }
    int32_t element_index() const { return element_; }
    dal_field& field() const { return dal_->fields[field_]; }
    dal_element& element() const { return field().elements[element_]; }

private:
    dal_descriptor* dal_;
    int32_t field_ = -1;
    int32_t element_ = 0;
};

/// The steps of an element's validation. Most ask one hook, if the field has it.
enum class DalCheck {
    kCheckHook,
    kSometimesApplicable,
    kApplicable,
    kApplicableIfNested,
    kNotReadonly,
    kNotDerived,
    kNotMandatory,
    kConstantApplicable,
    kValueValid,
    kAskQuietly,           // whether an empty element applies
    kEndUnlessApplicable,  // by that answer
    kNotRequired,          // by the dictionary
    kDone,
};

/// How far a validation has come. It goes on each time that a hook has returned.
struct DalValidation {
    enum Result { kFailed = -1, kUndecided = 0, kValid = 1 };

    /// What the hook that is running must answer, and the status when it does not.
    struct Expectation {
        int32_t answer;
        int32_t status;
    };

    DalPosition position;
    size_t checks_done = 0;
    std::span<const DalCheck> checks{};  // of the element; none before it is begun
    std::optional<Expectation> expectation{};
    int32_t last_answer = 0;
    Result element_result = kUndecided;
    Result walk_result = kUndecided;
    int32_t status = 0;
};

struct dal_stack_entry {
    explicit dal_stack_entry(dal_descriptor& pushed) : dal(pushed), selected(pushed), validation{selected} {}

    dal_descriptor& dal;
    DalPosition selected;
    DalValidation validation;
};

struct dal_stack : ProcessExtension {
    /// Variables of the process point into the descriptors.
    static constexpr CleanUp kCleanUp = CleanUp::kLast;

    explicit dal_stack(mir_process& process) : variables(process) {}

    dal_stack_entry& top() { return entries.back(); }
    int top_index() const { return static_cast<int>(entries.size()) - 1; }

    /// In the top entry. The variables follow when it is an element, which the result tells.
    bool select(DalPosition position);

    DalVariables variables;
    std::deque<dal_stack_entry> entries;
    std::map<TableName, std::unique_ptr<dal_descriptor>> descriptors;
};

/// Null, after a fatal error, when the process has pushed nothing.
dal_stack* filled_dal_stack(mir_process& process);

}  // namespace tarv::builtins
