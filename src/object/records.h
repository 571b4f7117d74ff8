#pragma once

#include <optional>

#include "object/codec.h"
#include "util/bytes.h"

// The records that an object's sections are made of, each writer beside its reader. Private to this library. A reader
// fails `in` when the record is malformed.

namespace tarv::object {

/// The header without its checksum, which follows it.
void write_header(ByteWriter& out, const Header& header);
Header read_header(ByteReader& in);

void write_ext_header(ByteWriter& out, const ExtendedHeader& extension);
ExtendedHeader read_ext_header(ByteReader& in);

/// Returns false when a name is too long for its length field, or the arguments are not as many as the counts say.
bool write_prototype(ByteWriter& out, const Header& header, const Prototype& prototype);
Prototype read_prototype(ByteReader& in, const Header& header);

/// The flag word of a symbol's record, with the bits that tell the width of its sizes.
uint32_t record_flags(const Symbol& symbol);

/// Returns false, and writes nothing, when the format has no code for the symbol's record_flags.
bool write_symbol(ByteWriter& out, const Header& header, const Symbol& symbol);
Symbol read_symbol(ByteReader& in, const Header& header);

void write_function(ByteWriter& out, const Header& header, const Function& function);
std::optional<ReadFault> read_function(ByteReader& in, const Header& header, Function& function);

/// The block behind the last section, with the texts that describe a DLL and its functions.
void write_descriptions(ByteWriter& out, const ObjectFile& object);
void read_descriptions(ByteReader& in, ObjectFile& object);

}  // namespace tarv::object
