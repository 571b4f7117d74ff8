/*
 * Finds a parameter by its id or makes it at its first use, so that later calls with the same id
 * get the same object.
 */
#include "driver/agent/tree_builder.h"

namespace tarv::driver {

SQLParameter* SQLAgentParameterTable::Find(int32_t id) const {
    auto found = parameters.find(id);
    return found == parameters.end() ? nullptr : found->second.get();
}

SQLParameter& SQLAgentParameterTable::FindOrAdd(int32_t id, int32_t type, int32_t string_length, int32_t count) {
    auto [at, added] = parameters.try_emplace(id);
    if (added) {
        try {
            at->second = std::make_unique<SQLParameter>();
            at->second->SetType(type, string_length, count);
            // Until the client binds it, the parameter reads NULL.
            at->second->SetNull();
        } catch (...) {
            // try_emplace has already stored an empty pointer; left there, the next call would
            // find the id and dereference null.
            parameters.erase(at);
            throw;
        }
    }
    return *at->second;
}

}  // namespace tarv::driver
