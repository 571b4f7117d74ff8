#include "vm/pty_builtins.h"

namespace tarv {
namespace {

BuiltinResult not_available(BuiltinCall& call) {
    return call.return_long(-1);
}

constexpr std::string_view kAnyArguments = "[long] (...)";

constexpr builtin_entry kPtyBuiltins[] = {
    {"pty.open", not_available, kAnyArguments, "Pseudo-terminals are not available on this platform: always -1."},
    {"pty.close", not_available, kAnyArguments},
    {"pty.read", not_available, kAnyArguments},
    {"pty.write", not_available, kAnyArguments},
    {"pty.winsize", not_available, kAnyArguments},
    {"pty.winsize.ok", not_available, kAnyArguments},
    {"pty.ok", not_available, kAnyArguments},
};

}  // namespace

BuiltinFamily pty_builtins() {
    return {"pseudo-terminals", kPtyBuiltins};
}

}  // namespace tarv
