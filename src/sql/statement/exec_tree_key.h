// The key under which a prepared statement caches an execution tree: the values that the tree was built for.
#pragma once

#include <cstdint>
#include <vector>

namespace tarv {

struct SQLExecTreeKey {
    /// The language uses and dependences.
    static constexpr int32_t kLanguageIgnored = 1;
    static constexpr int32_t kLanguageUsed = 2;
    /// A key made for a lookup, before a tree was built for it.
    static constexpr int32_t kDependenceUnknown = 4;

    /// 1 for a tree built for a retry.
    int32_t retry = 0;
    /// The statement's company parameter, or -1 without one.
    int32_t compnr = -1;
    /// The company-number parameters' values, in their order.
    std::vector<int32_t> compnr_values;
    /// -1 while data languages are not active.
    int32_t data_language = -1;
    /// kLanguageUsed when the prepared statement depends on the data language.
    int32_t language_use = kLanguageIgnored;
    /// After the build: kLanguageUsed when building the tree read the data language.
    int32_t dependence = kDependenceUnknown;
};

/// The execution-tree cache's traits: keys match when their retry flags, company numbers and company-number values
/// are equal, and their data languages too whenever either key depends on the language. The hash covers the data
/// language only where the language use asks for it, so keys that match hash alike.
struct SQLExecTreeKeyTraits {
    static uint32_t Hash(const SQLExecTreeKey& key);
    static bool Match(const SQLExecTreeKey& stored, const SQLExecTreeKey& wanted);
};

}  // namespace tarv
