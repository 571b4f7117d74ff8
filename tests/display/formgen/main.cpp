// formgen DESCRIPTION OUTPUT: writes the form or menu file that DESCRIPTION describes.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "display/formgen/formgen.h"

// Exit code 2 means wrong usage or a description that cannot be opened; 1 means an error in the
// description or a failed write.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: formgen DESCRIPTION OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "formgen: cannot read %s\n", argv[1]);
        return 2;
    }
    const std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto result = tarv::test::formgen_write(description);
    // The output is opened only after this check, so a bad description leaves an existing output
    // file as it was.
    if (const auto* error = std::get_if<tarv::test::FormgenError>(&result)) {
        std::fprintf(stderr, "%s:%d: %s\n", argv[1], error->line, error->text.c_str());
        return 1;
    }
    const std::string& bytes = std::get<std::string>(result);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the test below also sees a write that fails only then.
    out.close();
    if (!out) {
        std::fprintf(stderr, "formgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
