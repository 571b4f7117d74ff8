#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "object/sample/sample_object.h"

namespace tarv::test {

using Code = std::vector<CodeByte>;

Code operator+(Code a, const Code& b);

/// Builds an object by hand. Its start code calls the function that was defined last, and then exit.
class Assembler {
public:
    Assembler();

    /// Returns the symbol's number. `sizes` begins with a string's length.
    int variable(uint32_t flags, std::vector<uint32_t> sizes = {}, std::string name = "");

    /// Return the function's number. Every function lists all variables, as statics unless `link` has them.
    int function(std::string name, const Code& body, object::SubLink link = {});
    int external_function(std::string name, std::string library);
    void export_function(int number);

    Code push_text(std::string_view text);
    Code push_double(std::string text);
    Code call_builtin(const std::string& name, int argc, bool value_used = true);

    /// The bytes of the file.
    std::string image() const;

    object::ObjectFile file;

private:
    struct Body {
        int function;
        Code code;
        object::SubLink link;
    };

    std::vector<Body> bodies_;
};

Code push(int variable);
Code push_long(int32_t number);
Code call(int function, int argc, bool value_used = true);
/// An instruction whose operands are 16-bit numbers.
Code with(object::Opcode opcode, std::initializer_list<int> operands);

}  // namespace tarv::test
