#include "sql/base/library_check.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/system/libraries.h"
#include "memory/allocator.h"
#include "sql/base/exception_thrower.h"
#include "sql/base/exceptions.h"

namespace tarv {
namespace {

constexpr const char* kLibrary = "dummy_combo";
constexpr int kSeparatorLength = 113;
constexpr int32_t kQDMCode = 123;
constexpr int32_t kDivisionByZeroCode = 306;

[[noreturn]] void fail_hard() {
    std::fflush(stdout);
    std::exit(-1);
}

void label(const char* text) {
    std::printf("%-65s : ", text);
}

void pass() {
    std::printf("PASS\n");
}

void fail() {
    std::printf("FAIL\n");
}

/// The label's result; a failure ends the process.
void step(const char* text, bool passed) {
    label(text);
    if (passed) return pass();
    fail();
    fail_hard();
}

void print_separator() {
    std::string line(kSeparatorLength, '-');
    for (size_t at = 1; at < line.size(); at += 2) line[at] = '+';
    std::printf("%s\n", line.c_str());
}

[[noreturn]] void fail_with(const std::string& text) {
    std::printf("FAIL: %s\n", text.c_str());
    fail_hard();
}

/// Steps that catch one throw: PASS when `accepts` holds for what the given class caught, FAIL and the end of the
/// process for anything else; nothing thrown prints the "no ... was caught" line and goes on.
template <class Expected, class Accepts>
void expect_throw(const char* text, const char* class_name, void (*raise)(SQLExceptionThrower&),
                  SQLExceptionThrower& thrower, Accepts accepts) {
    label(text);
    try {
        raise(thrower);
    } catch (const Expected& caught) {
        if (accepts(caught)) return pass();
        fail();
        fail_hard();
    } catch (...) {
        fail();
        fail_hard();
    }
    std::printf("FAIL: no %s exception was caught", class_name);
}

enum class Argument { kNone, kCode, kMessage };

struct ThrownClass {
    const char* name;
    Argument argument;
    const char* message;
    /// Throws its class again from a copy, when the caught one is of the class.
    bool (*caught_as_own)(const SQLException& caught);
};

template <class Exception>
bool is_own(const SQLException& caught) {
    return dynamic_cast<const Exception*>(&caught) != nullptr;
}

/// A copy of what was caught as its own class, thrown again: it must be caught as an SQLException.
template <class Exception>
void rethrow_copy(const SQLException& caught) {
    throw Exception(static_cast<const Exception&>(caught));
}

struct Entry {
    ThrownClass thrown;
    void (*rethrow)(const SQLException& caught);
};

template <class Exception>
constexpr Entry entry(const char* name, Argument argument = Argument::kNone, const char* message = nullptr) {
    return {{name, argument, message, is_own<Exception>}, rethrow_copy<Exception>};
}

const Entry kThrownClasses[] = {
    entry<SQLExCardinalityViolation>("SQLExCardinalityViolation"),
    entry<SQLExDEDatetimeFieldOverflow>("SQLExDEDatetimeFieldOverflow"),
    entry<SQLExDEDivisionByZero>("SQLExDEDivisionByZero"),
    entry<SQLExDEStringDataRightTruncation>("SQLExDEStringDataRightTruncation"),
    entry<SQLExDESubstringError>("SQLExDESubstringError"),
    entry<SQLExDETrimError>("SQLExDETrimError"),
    entry<SQLExDEStringDataLengthMismatch>("SQLExDEStringDataLengthMismatch"),
    entry<SQLExFileIOError>("SQLExFileIOError"),
    entry<SQLExInvalidParameterType>("SQLExInvalidParameterType"),
    entry<SQLExZeroLengthRawBound>("SQLExZeroLengthRawBound"),
    entry<SQLExQDMError>("SQLExQDMError", Argument::kCode),
    entry<SQLExUnknownNetWorkToken>("SQLExUnknownNetWorkToken", Argument::kMessage, "unknown network token"),
    entry<SQLExUnsupported>("SQLExUnsupported", Argument::kMessage, "unsupported construction"),
    entry<SQLExReprepareRequested>("SQLExReprepareRequested", Argument::kMessage, "reprepare requested"),
    entry<SQLExInvalidExecTree>("SQLExInvalidExecTree", Argument::kMessage, "invalid exec tree"),
};

void throw_by_name(SQLExceptionThrower& thrower, const ThrownClass& thrown) {
    switch (thrown.argument) {
        case Argument::kNone: return thrower.ThrowByName(thrown.name);
        case Argument::kCode: return thrower.ThrowByName(thrown.name, kQDMCode);
        case Argument::kMessage: return thrower.ThrowByName(thrown.name, thrown.message);
    }
}

/// The check of the class's own argument; a failure is printed and ends the process.
void check_argument(const ThrownClass& thrown, const SQLException& caught) {
    const std::string name = thrown.name;
    if (thrown.argument == Argument::kCode && caught.GetNativeError() != kQDMCode) {
        fail_with("Exception " + name + ": Unexpected error code " + std::to_string(caught.GetNativeError()) +
                  ", expected " + std::to_string(kQDMCode));
    }
    if (thrown.argument == Argument::kMessage && caught.GetMessage() != thrown.message) {
        fail_with("Exception " + name + ": Unexpected message text '" + caught.GetMessage() + "', expected '" +
                  thrown.message + "'");
    }
}

void throw_every_class(SQLExceptionThrower& thrower) {
    label("throw all SQL exceptions");
    for (const Entry& entry : kThrownClasses) {
        const std::string name = entry.thrown.name;
        bool thrown = false;
        try {
            throw_by_name(thrower, entry.thrown);
        } catch (const SQLException& caught) {
            thrown = true;
            if (!entry.thrown.caught_as_own(caught)) fail_with("exception " + name + " was not recognized");
            check_argument(entry.thrown, caught);
            try {
                entry.rethrow(caught);
            } catch (const SQLException&) {
            } catch (...) {
                fail_with("exception " + name + " was not recognized as a SQLException");
            }
        } catch (...) {
            fail_with("exception " + name + " was not recognized");
        }
        if (!thrown) fail_with("no " + name + " exception was caught");
    }
    pass();
}

void quimb_exception_test(const Library& library) {
    label("quimb_fun_sym(getExceptionThrower)");
    const auto factory = reinterpret_cast<ExceptionThrowerFactory>(quimb_fun_sym(library, "getExceptionThrower"));
    if (factory == nullptr) {
        fail();
        fail_hard();
    }
    pass();
    std::unique_ptr<SQLExceptionThrower> thrower(factory());

    expect_throw<std::bad_alloc>(
        "throw exception (bad_alloc)", "bad_alloc", [](SQLExceptionThrower& t) { t.ThrowBadAlloc(); }, *thrower,
        [](const std::bad_alloc&) { return true; });
    expect_throw<SQLException>(
        "throw exception (SQLException)", "SQLException", [](SQLExceptionThrower& t) { t.ThrowSQLException(); },
        *thrower,
        [](const SQLException& caught) { return caught.GetNativeError() == SQLExceptionThrower::kThrownNativeCode; });
    expect_throw<SQLExDEDivisionByZero>(
        "throw exception (SQLExDEDivisionByZero)", "SQLExDEDivisionByZero",
        [](SQLExceptionThrower& t) { t.ThrowDivisionByZero(); }, *thrower,
        [](const SQLExDEDivisionByZero&) { return true; });
    expect_throw<SQLException>(
        "throw exception (SQLExDEDivisionByZero caught as SQLException)", "SQLExDEDivisionByZero",
        [](SQLExceptionThrower& t) { t.ThrowDivisionByZero(); }, *thrower,
        [](const SQLException& caught) { return caught.GetNativeError() == kDivisionByZeroCode; });
    throw_every_class(*thrower);
}

}  // namespace

void quimb_smoke_test(const char* library_name) {
    std::printf("\n\n");
    print_separator();
    std::printf("Smoke test: Verify reverse-resolve and exceptions, using the DUMMY_COMBO shared library\n\n");

    Library library = quimb_load(library_name, nullptr, kLoadBySearch);
    step("quimb_open()", static_cast<bool>(library));
    const auto function = reinterpret_cast<DummyComboFunction>(quimb_fun_sym(library, "dummy_combo_fun"));
    step("quimb_fun_sym(dummy_combo_fun)", function != nullptr);
    void* first = nullptr;
    void* second = nullptr;
    void* block = nullptr;
    int32_t pool_id = 0;
    step("dummy_combo_fun()", function(&first, &second, &block, &pool_id) == 0);
    label("free memory that was allocated in the shared library");
    mal_free(block);
    std::printf("PASS (probably, the program did not crash or stop)\n");
    step("free memory id that was requested in the shared library", mal_free_id(pool_id) == 0);
    quimb_exception_test(library);

    library = Library();
    print_separator();
    std::fflush(stdout);
}

void quimb_smoke_test_if_asked() {
    const auto value = al_getenv_nonempty("TARV_LOADDUMMYCOMBO");
    if (value && value->front() == '1') quimb_smoke_test(kLibrary);
}

}  // namespace tarv
