// The library that a runtime's shared-library check loads: it allocates from the runtime's allocator and throws the
// SQL engine's exceptions, each as the class it is asked for. So that the check's failures can be seen,
// DUMMY_COMBO_FAULT makes it misbehave: "code" gives the plain SQLException the native code 790, "trim" throws
// SQLExDEDivisionByZero for SQLExDETrimError, and "silent" throws no std::bad_alloc.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "memory/allocator.h"
#include "platform/export.h"
#include "sql/base/exception_thrower.h"
#include "sql/base/exceptions.h"

using namespace tarv;

namespace {

constexpr int64_t kBlockSize = 1024;

template <class Exception>
[[noreturn]] void throw_plain() {
    throw Exception();
}

template <class Exception>
[[noreturn]] void throw_with_text(std::string text) {
    throw Exception(std::move(text));
}

struct PlainClass {
    const char* name;
    void (*raise)();
};

constexpr PlainClass kPlainClasses[] = {
    {"SQLExCardinalityViolation", throw_plain<SQLExCardinalityViolation>},
    {"SQLExDEDatetimeFieldOverflow", throw_plain<SQLExDEDatetimeFieldOverflow>},
    {"SQLExDEDivisionByZero", throw_plain<SQLExDEDivisionByZero>},
    {"SQLExDEStringDataRightTruncation", throw_plain<SQLExDEStringDataRightTruncation>},
    {"SQLExDESubstringError", throw_plain<SQLExDESubstringError>},
    {"SQLExDETrimError", throw_plain<SQLExDETrimError>},
    {"SQLExDEStringDataLengthMismatch", throw_plain<SQLExDEStringDataLengthMismatch>},
    {"SQLExFileIOError", throw_plain<SQLExFileIOError>},
    {"SQLExInvalidParameterType", throw_plain<SQLExInvalidParameterType>},
    {"SQLExZeroLengthRawBound", throw_plain<SQLExZeroLengthRawBound>},
};

struct TextClass {
    const char* name;
    void (*raise)(std::string);
};

constexpr TextClass kTextClasses[] = {
    {"SQLExUnknownNetWorkToken", throw_with_text<SQLExUnknownNetWorkToken>},
    {"SQLExUnsupported", throw_with_text<SQLExUnsupported>},
    {"SQLExReprepareRequested", throw_with_text<SQLExReprepareRequested>},
    {"SQLExInvalidExecTree", throw_with_text<SQLExInvalidExecTree>},
};

bool fault(const char* kind) {
    const char* asked = std::getenv("DUMMY_COMBO_FAULT");
    return asked != nullptr && std::strcmp(asked, kind) == 0;
}

class Thrower final : public SQLExceptionThrower {
public:
    void ThrowBadAlloc() override {
        if (!fault("silent")) throw std::bad_alloc();
    }
    void ThrowSQLException() override {
        throw SQLException("HY000", fault("code") ? kThrownNativeCode + 1 : kThrownNativeCode, "thrown by dummy_combo");
    }
    void ThrowDivisionByZero() override { throw SQLExDEDivisionByZero(); }
    // A name that the library does not know throws nothing, which the caller reports.
    void ThrowByName(const char* name) override {
        if (fault("trim") && std::strcmp(name, "SQLExDETrimError") == 0) throw SQLExDEDivisionByZero();
        for (const PlainClass& known : kPlainClasses) {
            if (std::strcmp(known.name, name) == 0) known.raise();
        }
    }
    void ThrowByName(const char* name, int32_t native_code) override {
        if (std::strcmp(name, "SQLExQDMError") == 0) throw SQLExQDMError(native_code);
    }
    void ThrowByName(const char* name, const char* message) override {
        for (const TextClass& known : kTextClasses) {
            if (std::strcmp(known.name, name) == 0) known.raise(message);
        }
    }
};

}  // namespace

extern "C" {

/// The block comes from the caller's allocator, as does the pool id.
TARV_EXPORT int dummy_combo_fun(void**, void**, void** block, int32_t* pool_id) {
    *block = mal_allocater(kBlockSize, kMalDefault | kMalHeader | kMalZero, 0);
    *pool_id = mal_reserve_id(0, kBlockSize, nullptr, "dummy_combo");
    return *block != nullptr && *pool_id > 0 ? 0 : -1;
}

TARV_EXPORT SQLExceptionThrower* getExceptionThrower() {
    return new Thrower;
}
}
