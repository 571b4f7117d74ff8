#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "object/object_file.h"

// Between an ObjectFile and its bytes. Opening files and wording messages are left to the callers.

namespace tarv::object {

using Image = std::string_view;

struct ReadFault {
    enum class Kind {
        kShortHeader,       // fewer than kHeaderSize bytes
        kNotAnObject,       // the magic does not begin with "[_zuv_"
        kUnknownRelease,    // `number` is the relno
        kUnknownExtension,  // `number` is the extended header's version
        kUnknownDll,        // `number` is a function's DLL number
        kDamaged,           // a section lies outside the file or does not hold what the header says
    };

    Kind kind;
    uint32_t number = 0;
    std::string text;  // for any kind: what is wrong, as a phrase
};

// Each reader returns nothing when it succeeds, and takes any bytes. After a fault the result is incomplete.

/// Appends at most the given number of bytes of a file to the image, as many as the file still has; false on an error.
using ImageSource = std::function<bool(std::string& image, size_t count)>;

/// Reads an object file as far as its header says that it reaches: the header, the sections, the descriptions and
/// one byte more, by which a longer file shows. A file of any size thus costs no more than it declares. A file whose
/// head is no header comes back as far as it was read, for the readers to report. Nothing on an error.
std::optional<std::string> read_object_image(const ImageSource& read);

/// Reads the header and the extended header.
[[nodiscard]] std::optional<ReadFault> read_object_header(Image image, Header& header);

/// Reads the header and the prototypes, which is all that a compiler needs of a DLL object.
[[nodiscard]] std::optional<ReadFault> read_prototypes(Image image, ObjectFile& object);

/// Reads everything. Neither the checksum nor the code is looked at: see checksum_of and verify.
[[nodiscard]] std::optional<ReadFault> read_object_file(Image image, ObjectFile& object);

/// The tools are stricter than the machine: the magic must be one of the two, and the header of the known size.
bool is_proper_format(const Header& header);

/// What `header.checksum` must be: the sum of the bytes of the header before that field, and of all sections.
uint32_t checksum_of(Image image, const Header& header);

/// Makes the checksum of an image right after its bytes were changed; false when it has no readable header.
bool repair_checksum(std::string& image);

struct WriteFault {
    enum class Kind {
        kIllegalSymbol,  // the 6.1 format has no code for `flags`
        kTooLarge,       // something does not fit its field
    };

    Kind kind;
    size_t symbol = 0;   // kIllegalSymbol: its number
    uint32_t flags = 0;  // kIllegalSymbol: the word that was to be stored
    std::string text;    // for any kind: what is wrong, as a phrase
};

struct WriteResult {
    std::string image;  // empty when there are faults
    std::vector<WriteFault> faults;
};

/// Encodes an object in the format of its `relno`. Flag words may be the compiler's own: they are reduced to what an
/// object stores, and names that the format leaves out are dropped.
WriteResult write_object_file(const ObjectFile& object);

}  // namespace tarv::object
