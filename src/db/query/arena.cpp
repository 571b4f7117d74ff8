#include "db/query/arena.h"

#include "db/query/rds.h"

namespace tarv {
namespace {

constexpr size_t kAreaSize = 1024;

}  // namespace

qp_arena::qp_arena(std::string_view name) : pool_(name, kAreaSize, Pool::Kind::kArena) {}

qp_arena::~qp_arena() {
    destroy_contents();
}

qp_rds* qp_arena::adopt(std::unique_ptr<qp_rds> set) {
    if (!set) return nullptr;
    set->mal_id = static_cast<uint32_t>(id());
    return sets_.emplace_back(std::move(set)).get();
}

void qp_arena::reset() {
    destroy_contents();
    pool_.reset();
}

void qp_arena::destroy_contents() {
    for (; !records_.empty(); records_.pop_back()) records_.back().destroy(records_.back().address);
    sets_.clear();
}

void rds_clear(qp_arena& arena) {
    for (const auto& set : arena.sets()) rds_clear_one(*set);
}

}  // namespace tarv
