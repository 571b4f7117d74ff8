#pragma once

#include <cstdint>

namespace tarv {

/// While a table is being reconfigured its dictionary exists twice. Both versions can be loaded side by side.
enum class DictionaryVersion : uint8_t { kPlain, kNew };

/// The arguments of `qpd_set_dd_mode`.
enum DictionaryMode : int {
    kDdModePlain = 1,
    kDdModeNew = 3,          // lookups see only what has a ".new" file, or uses a domain file that has one
    kDdModeReferencing = 4,  // from now on, loading a table also loads the tables that reference it
};

/// Any other value is logged and changes nothing.
void qpd_set_dd_mode(int mode);
/// kDdModePlain or kDdModeNew; 0 before the dictionary is initialised.
int qpd_get_dd_mode();

/// Makes the lookups see one version for the length of a scope.
class ScopedDictionaryVersion {
public:
    explicit ScopedDictionaryVersion(DictionaryVersion version);
    ~ScopedDictionaryVersion();
    ScopedDictionaryVersion(const ScopedDictionaryVersion&) = delete;
    ScopedDictionaryVersion& operator=(const ScopedDictionaryVersion&) = delete;

private:
    DictionaryVersion previous_;
};

}  // namespace tarv
