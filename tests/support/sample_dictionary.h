// A small application for database tests, in tests/support/dictionary:
//
//   tccom001  customers    cuno | name, kind, limit, Refcntd      index 2: name
//   tccom002  salespeople  srep | name
//   tcitm001  items        item | dsca (multi-language), price (3), rcd_utc
//   tcsls001  orders       orno | cuno, srep, odat                index 2: cuno, odat
//   tcsls002  order lines  line = orno, pono | item, quan         index 2: item
//   tctst001  every type but the BLOB, with defaults
//   tctst002  id | data, a BLOB
//
// An order needs a customer, who cannot be deleted while his counter is up and whose new key cascades. It may have a
// salesperson, whose deletion nullifies. Lines follow their order, and need an item, which is restricted by lookup.
#pragma once

#include <string>
#include <string_view>

#include "support/environment.h"

namespace tarv::test {

void install_sample_dictionary(const Environment& environment);

/// Gives every installed sample table Refcntd and Refcntu, without which a real driver refuses it.
void add_reference_counters(const Environment& environment);

/// The tools table ttadv999, whose rows describe sessions, with its domains.
void install_tools_table(const Environment& environment);

/// Adds or replaces a file such as "dtccom001" or "dtc.pd.new". Returns its path.
std::string write_dictionary_file(const Environment& environment, std::string_view name, std::string_view contents);

}  // namespace tarv::test
