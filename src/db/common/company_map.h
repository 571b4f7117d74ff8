// Which physical company holds the data of a logical company, for each package, module or table.
// The mapping is the file lib/compnr<version>; its lines read `spec:physical:logical,logical,...`.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

class al_stream;

struct CompanyPair {
    int16_t logical;
    int16_t physical;
};

/// A company onto which others are mapped.
struct PhysicalCompany {
    int16_t number;
    std::vector<int16_t> logicals;
};

/// An empty map is the identity.
struct compnr_map {
    std::vector<CompanyPair> pairs;          // oldest first
    std::vector<PhysicalCompany> physicals;  // newest first; a number mapped onto itself leaves no trace here
};

struct compnr_spec {
    std::string spec;  // 2 characters: a package; 5: a module; 8: a table
    compnr_map map;
};

/// Newest first. A deque, so that maps stay where they are while specs are added.
using CompanySpecs = std::deque<compnr_spec>;

enum class MappingMode {
    reading = 1,     // a conflict is an error
    inheriting = 2,  // a pair that touches an existing one is passed over
};

/// Returns 0 when the pair was added or is not needed, and -1 after a conflict, which sets `qdm_errno` and
/// compnr_error_text.
int compnr_add_mapping(compnr_map& map, int16_t physical, int16_t logical, MappingMode mode);

/// Why the last compnr_add_mapping refused its pair; empty when it did not.
const char* compnr_error_text();

int16_t compnr_log_to_phys(const compnr_map& map, int16_t logical);

/// The other companies that are mapped onto `physical`.
std::span<const int16_t> compnr_phys_to_log(const compnr_map& map, int16_t physical);

bool compnr_is_identity(const compnr_map& map, int16_t number);

/// The map of exactly this spec, which is added when it is missing.
compnr_map& compnr_spec_map(CompanySpecs& specs, std::string_view spec);

/// Hands the pairs of each package on to its modules, and those of each module on to its tables.
void compnr_inherit_maps(CompanySpecs& specs);

/// The map of the table `name`, else of its module, else of its package, else the identity.
const compnr_map& compnr_find_map(const CompanySpecs& specs, std::string_view name);

/// Reads a mapping file from its start. After a conflict, which is logged, the whole file counts for nothing.
std::optional<CompanySpecs> compnr_read_map_file(al_stream& file);

std::string compnr_specs_text(const CompanySpecs& specs);
/// Prints that text to standard output.
void compnr_print(const CompanySpecs& specs);

// The mapping of this process's environment. It is loaded at first need, from shared memory when another process has
// read the same version of the file, and does not change afterwards.

/// Returns 0, also when there is no usable file, or -1 when the file's status cannot be read.
int compnr_load_map();

const CompanySpecs& compnr_specs();
const compnr_map& compnr_find_map(std::string_view name);

/// Names one version of the mapping of one environment on one machine. Empty when it cannot be built.
const std::string& compnr_map_key_get();

/// Prints the mappings in shared memory and that of this process to standard output.
void compnr_dump();

}  // namespace tarv
