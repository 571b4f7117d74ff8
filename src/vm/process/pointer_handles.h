#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarv {

/// All pointers of one kind must be of one type.
enum class HandleKind { kOther, kSqlStatement, kTable, kSymbol, kExpression, kGraph, kGraphIterator };

/// The numbers by which a 4GL process knows native objects. It does not own them. Handle 0 stands for null.
class PointerHandles {
public:
    /// The handle that the pointer has, or a new one. Released handles are used again.
    int32_t mir_pointer_handle(HandleKind kind, void* pointer);

    /// Null for any number that is not a handle of this kind at present.
    void* find(HandleKind kind, int32_t handle) const;

    /// False when the handle is neither 0 nor known.
    bool pointer_handle_release(HandleKind kind, int32_t handle);

private:
    static constexpr size_t kKindCount = static_cast<size_t>(HandleKind::kGraphIterator) + 1;
    static constexpr size_t kChainCount = 128;
    using Chains = std::array<std::vector<void*>, kChainCount>;

    void** slot_of(HandleKind kind, int32_t handle) const;

    std::array<std::unique_ptr<Chains>, kKindCount> tables_;
};

}  // namespace tarv
