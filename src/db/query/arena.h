#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "memory/pool_resource.h"

namespace tarv {

struct qp_rds;

/// Owns the records and the result data sets of a query, in an allocator pool of its own. They all end
/// together, the newest first.
class qp_arena {
public:
    /// `name` is what memory reports call the pool.
    explicit qp_arena(std::string_view name);
    ~qp_arena();

    int id() const { return pool_.id(); }

    template <class T, class... Args>
    T* make(Args&&... args) {
        T* record = pool_.make<T>(std::forward<Args>(args)...);
        if constexpr (!std::is_trivially_destructible_v<T>) {
            records_.push_back({record, [](void* dying) { std::destroy_at(static_cast<T*>(dying)); }});
        }
        return record;
    }

    /// A copy of the text, followed by a NUL.
    std::string_view save(std::string_view text) { return pool_.save(text); }

    /// Takes a set over. Null stays null.
    qp_rds* adopt(std::unique_ptr<qp_rds> set);
    std::span<const std::unique_ptr<qp_rds>> sets() const { return sets_; }

    /// Ends everything in the arena, which can then be used again.
    void reset();

private:
    struct Record {
        void* address;
        void (*destroy)(void*);
    };

    void destroy_contents();

    Pool pool_;
    std::vector<Record> records_;
    std::vector<std::unique_ptr<qp_rds>> sets_;
};

/// Empties the arena's sets that are not kept.
void rds_clear(qp_arena& arena);

}  // namespace tarv
