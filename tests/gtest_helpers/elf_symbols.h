// Reads the dynamic symbol table of an ELF file (32- or 64-bit, in the machine's byte order),
// to check what a built module exports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qiro::test {

struct ElfSymbol {
    std::string name;
    uint64_t size = 0;
    unsigned type = 0;     // STT_*
    unsigned binding = 0;  // STB_*
    bool defined = false;  // has a section of its own (not SHN_UNDEF)
};

struct ElfSymbolTable {
    bool ok = false;
    std::string error;     // why the file could not be read, when not ok
    int bits = 0;          // 32 or 64, from the file's class
    std::vector<ElfSymbol> symbols;  // the .dynsym entries, the null entry left out
};

ElfSymbolTable ReadDynamicSymbols(const std::string& path);

}  // namespace qiro::test
