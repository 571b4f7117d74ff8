#include "builtins/ciphers/digest_builtins.h"

#include <optional>
#include <vector>

#include "util/checksums.h"
#include "util/nettle_library.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"

namespace tarv::builtins {
namespace {

/// A process's digests in progress. A handle is the index of a slot, and the highest free one is taken.
class Digests : public ProcessExtension {
public:
    static constexpr CleanUp kCleanUp = CleanUp::kOther;

    int32_t handle_table_add() {
        auto handle = static_cast<int32_t>(slots_.size()) - 1;
        while (handle >= 0 && slots_[handle]) --handle;
        if (handle < 0) {
            handle = static_cast<int32_t>(slots_.size());
            slots_.resize(2 * slots_.size());
        }
        sha_init(slots_[handle].emplace());
        return handle;
    }

    /// Null for a handle that names nothing.
    sha_state* handle_table_get(int32_t handle) {
        return handle >= 0 && handle < std::ssize(slots_) && slots_[handle] ? &*slots_[handle] : nullptr;
    }

    void handle_table_clear(int32_t handle) {
        if (handle_table_get(handle)) slots_[handle].reset();
    }

private:
    static constexpr size_t kFirstSize = 3;

    std::vector<std::optional<sha_state>> slots_{kFirstSize};
};

sha_state* state_arg(BuiltinCall& call) {
    return call.process().extension<Digests>().handle_table_get(call.long_arg(0));
}

BuiltinResult create(BuiltinCall& call) {
    return call.return_long(call.process().extension<Digests>().handle_table_add());
}

BuiltinResult initialize(BuiltinCall& call) {
    if (sha_state* const state = state_arg(call)) sha_init(*state);
    return call.return_nothing();
}

/// A variable counts with its whole field.
BuiltinResult add_data(BuiltinCall& call) {
    if (sha_state* const state = state_arg(call)) {
        mir_clean_dirty(call.arg(1));
        const std::string_view bytes = get_sval(call.arg(1));
        nettle_library().add_to_sha1(state, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    }
    return call.return_nothing();
}

BuiltinResult compute_output(BuiltinCall& call) {
    // An unknown handle leaves the output variable as it is, its pending change mark too.
    sha_state* const state = state_arg(call);
    if (!state) return call.return_long(SHA1_DIGEST_SIZE);
    const std::span<char> output = call.buffer_arg(1);
    if (output.size() >= SHA1_DIGEST_SIZE) {
        nettle_library().finish_sha1(state, SHA1_DIGEST_SIZE, reinterpret_cast<uint8_t*>(output.data()));
        mlsym_propagate_write(call.arg(1));
    }
    return call.return_long(SHA1_DIGEST_SIZE);
}

BuiltinResult destroy(BuiltinCall& call) {
    call.process().extension<Digests>().handle_table_clear(call.long_arg(0));
    return call.return_nothing();
}

constexpr builtin_entry kDigestBuiltins[] = {
    {"sha.create", create, "long ()", "Makes a SHA-1 context and returns its handle."},
    {"sha.initialize", initialize, "void (long handle)", "Starts the context's digest afresh."},
    {"sha.add.data", add_data, "void (long handle, void bytes)", "Adds the bytes to the context's digest."},
    {"sha.compute.output", compute_output, "[long] (long handle, ref string digest())",
     "Puts the 20 bytes of the digest into the text; 20."},
    {"sha.destroy", destroy, "void (long handle)", "Frees the context."},
};

}  // namespace

BuiltinFamily digest_builtins() {
    return {"digests", kDigestBuiltins};
}

}  // namespace tarv::builtins
