#pragma once

// The VRC chains of packages: a VRC (version, release, customer) and the VRCs it derives from, nearest first, read
// from the dictionary tables or named by DYN_PATH_ELEMS and cached per package; and the VRC path table of the
// session's package combination.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

/// One element of a chain. Chains share their tails.
struct vrc_node {
    const vrc_node* next = nullptr;
    int32_t count = 1;                       // elements from this one to the end
    std::string version, release, customer;  // blank-padded to 4, 2 and 4

    /// The 10 bytes of the VRC key.
    std::string key() const { return version + release + customer; }
};

/// Pads or cuts the three parts of a VRC into a key of 10 bytes.
std::string vrc_key(std::string_view version, std::string_view release, std::string_view customer);

struct PackageEntry {
    std::string package;  // 2 characters
    std::vector<const vrc_node*> heads;
    std::vector<std::unique_ptr<vrc_node[]>> nodes;  // each allocation of new nodes
};

/// The entry of a package, made empty when missing. Lookups go from the end; a hit moves to the end.
PackageEntry& vrc_package_entry(std::string_view package);

/// The chain of a VRC: by DYN_PATH_ELEMS when it names one, else by derivation.
const vrc_node* vrc_chain_for(std::string_view package, std::string_view version, std::string_view release,
                              std::string_view customer);
const vrc_node* vrc_derivation_chain(PackageEntry& entry, std::string_view version, std::string_view release,
                                     std::string_view customer);
/// Nothing when the value names no VRC, or its sequence could not be read to its end.
const vrc_node* vrc_dyn_path_chain(PackageEntry& entry, std::string_view value);

/// Builds the VRC path table from the session's package combination; once a process.
void vrc_path();
/// The texts of the table; empty until it is built.
const std::vector<std::string>& vrc_path_table();
/// The text after the package code and its ":" of the package's entry, building the table at first use.
std::optional<std::string> vrc_path_lookup(std::string_view package);

/// The entry text of a chain: the package, and for each element ":" and its VRC key without its trailing blanks.
std::string vrc_path_entry(std::string_view package, const vrc_node* chain);

/// Forgets every chain, the table and the prepared statements; for a test that changes the dictionary rows.
void vrc_reset();

}  // namespace tarv
