/*
 * Declares the DatabasePort through which the machine asks about domains, enumerations, record
 * buffers and tables. The class has no data of its own: what it answers comes from the dictionary,
 * from the process passed in or from the runtime's shared session. A domain, constant or table
 * that cannot be found comes back as nullopt, not as an error.
 */
#pragma once

#include "vm/ports.h"

namespace tarv::builtins {

/// The machine's way to the dictionary and the database.
class RuntimeDatabase final : public DatabasePort {
public:
    void load_domains(std::string_view package) override;
    std::optional<DomainInfo> find_domain(std::string_view name) override;
    std::optional<DomainInfo> domain_of_field(std::string_view name) override;
    std::optional<DomainInfo> domain_of_enum(std::string_view name) override;
    std::optional<int32_t> enum_constant(std::string_view name) override;
    std::optional<std::string> enum_keyword(std::string_view domain, int32_t value) override;
    std::optional<std::string> enum_domain_of_field(std::string_view name) override;
    mir_symbol* find_record_buffer(mir_process& process, std::string_view name) override;
    int32_t common_session() override;
    std::vector<OpenTable> open_tables(mir_process& process) override;
    std::optional<TableDescription> describe_table(mir_process& process, int32_t handle) override;
    bool dump_dictionary(const std::function<void(std::string_view line)>& output) override;
};

}  // namespace tarv::builtins
