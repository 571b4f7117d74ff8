#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarv::platform {

constexpr std::string_view kLibrarySuffix = ".so";

/// A loaded shared library. Its symbols stay its own. It stays loaded until `close`, since the
/// functions taken from it usually outlive the place that loaded it.
class Library {
public:
    Library() = default;

    /// A path without a slash is searched where the system keeps its libraries. Empty on failure.
    static Library load(const std::string& path);
    /// Why the last load or look-up of this thread failed.
    static std::string last_failure();

    explicit operator bool() const { return handle_ != nullptr; }
    /// Null when the library has no such symbol.
    void* find(const char* name) const;
    /// The symbol as the program's own calls reach it: a library that is preloaded into the process, such as a test's
    /// wrapper, comes before this one.
    void* find_as_called(const char* name) const;
    /// False when the system could not release it.
    bool close();

private:
    explicit Library(void* handle) : handle_(handle) {}

    void* handle_ = nullptr;
};

/// A library that a program cannot do without but that most of its runs never call, loaded at its first use rather than
/// at the start. Where it or one of its functions is missing, the process ends as the system's loader ends a program
/// whose library is missing: with the loader's reason on the standard error and the status 127.
Library load_needed(const std::string& name);
void* find_needed(const Library& library, const char* name);

/// The absolute path of the program or shared library that holds this code.
std::string module_path();

/// The processor that a program or library file was built for; nothing for any other file.
std::optional<uint16_t> machine_of_file(const std::string& path);
std::string_view machine_name(uint16_t machine);

/// What stands in for a function that a library loaded at its first use lacks, or all of them when the library itself
/// is missing: it returns `Failure::of<Result>()`, the library's own answer of failure for that type.
template <class Failure, class Function>
struct Failing;
template <class Failure, class Result, class... Arguments>
struct Failing<Failure, Result(Arguments...)> {
    static Result call(Arguments...) { return Failure::template of<Result>(); }
};
template <class Failure, class Result, class... Arguments>
struct Failing<Failure, Result(Arguments..., ...)> {
    static Result call(Arguments..., ...) { return Failure::template of<Result>(); }
};

/// The function `name` of `library`, or its failing stand-in: never null.
template <class Failure, class Function>
Function* function_or_failing(const Library& library, const char* name) {
    void* const found = library.find(name);
    return found ? reinterpret_cast<Function*>(found) : &Failing<Failure, Function>::call;
}

}  // namespace tarv::platform
