/*
 * Builds byte code by joining small instruction fragments, and collects in `file` the symbols,
 * strings, doubles and built-ins that the fragments refer to by number. Function bodies wait in
 * `bodies_` until image() lays them out behind the start code, notes each one's offset and
 * serializes a copy of `file`. At least one function must be defined before image(), which reads
 * the last body.
 */
#include "vm/harness/assembler.h"

#include <algorithm>

#include "object/codec.h"

namespace tarv::test {

using enum object::Opcode;

Code operator+(Code a, const Code& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Code with(object::Opcode opcode, std::initializer_list<int> operands) {
    Code code{opcode};
    // The high byte comes first: an operand of 300 becomes 1, 44.
    for (const int operand : operands) code = code + Code{operand >> 8, operand};
    return code;
}

Code push(int variable) {
    return with(PUSH, {variable});
}

Code push_long(int32_t number) {
    // 70000 is 0x11170, so its operand bytes are 00 01 11 70.
    return with(PUSHLONG, {number >> 16, number});
}

Code call(int function, int argc, bool value_used) {
    return {value_used ? S_JSR : S_JSR_P, argc, function >> 8, function};
}

Assembler::Assembler() {
    file.header.object_flags = object::object_flag::kDebug;
    // exit has to stay number 0, which the start code in image() calls.
    file.builtins = {"exit"};
}

int Assembler::variable(uint32_t flags, std::vector<uint32_t> sizes, std::string name) {
    const auto number = static_cast<int>(file.symbols.size());
    object::Symbol& symbol = file.symbols.emplace_back();
    symbol.flags = flags;
    symbol.sizes = std::move(sizes);
    symbol.name = name.empty() ? "v" + std::to_string(number) : std::move(name);
    return number;
}

int Assembler::function(std::string name, const Code& body, object::SubLink link) {
    const auto number = static_cast<int>(file.functions.size());
    file.functions.push_back({.name = std::move(name)});
    // RET is appended here, so a body need not end in a return of its own.
    bodies_.push_back({number, body + Code{RET}, std::move(link)});
    return number;
}

int Assembler::external_function(std::string name, std::string library) {
    file.used_dlls.push_back(std::move(library));
    // Libraries count from 1, since the size is taken after the push.
    file.functions.push_back({std::move(name), true, 0, static_cast<uint16_t>(file.used_dlls.size())});
    return static_cast<int>(file.functions.size()) - 1;
}

void Assembler::export_function(int number) {
    object::Prototype& prototype = file.prototypes.emplace_back();
    prototype.name = file.functions[number].name;
    prototype.function = static_cast<uint16_t>(number);
    // Sorting leaves the numbers in the prototypes valid, as the functions themselves do not move.
    std::ranges::sort(file.prototypes, {}, &object::Prototype::name);
}

Code Assembler::push_text(std::string_view text) {
    return with(PUSHS, {static_cast<int>(*file.strings.add(text))});
}

Code Assembler::push_double(std::string text) {
    file.doubles.push_back(std::move(text));
    return with(PUSHFP, {static_cast<int>(file.doubles.size()) - 1});
}

Code Assembler::call_builtin(const std::string& name, int argc, bool value_used) {
    if (std::ranges::count(file.builtins, name) == 0) file.builtins.push_back(name);
    const auto number = static_cast<int>(std::ranges::find(file.builtins, name) - file.builtins.begin());
    // The built-in's number comes before argc, the reverse of call().
    return {value_used ? JSR_B : JSR_P_B, number, argc};
}

std::string Assembler::image() const {
    object::ObjectFile whole = file;
    // These are 4 + 2 bytes, so the first body starts at offset 6.
    whole.code = code_of(call(bodies_.back().function, 0, false) + Code{JSR_0P_B, 0});
    // Each body is copied, so that the statics added below do not pile up in `bodies_` when
    // image() is called again.
    for (Body body : bodies_) {
        for (uint16_t number = 0; number < file.symbols.size(); ++number) {
            const bool listed = std::ranges::count(body.link.locals, number) > 0 ||
                                std::ranges::count(body.link.arguments, number, &object::SubLink::Argument::symbol) > 0;
            if (!listed) body.link.statics.push_back(number);
        }
        whole.functions[body.function].offset = static_cast<uint32_t>(whole.code.size());
        // Covers SUB_TEXT and the body with its RET, but not the link appended behind them.
        const int size = object::opcode_info(SUB_TEXT).length + static_cast<int>(body.code.size());
        std::ranges::copy(code_of(with(SUB_TEXT, {0, size, body.function}) + body.code),
                          std::back_inserter(whole.code));
        object::append_sub_link(whole.code, body.link);
    }
    return object::write_object_file(whole).image;
}

}  // namespace tarv::test
