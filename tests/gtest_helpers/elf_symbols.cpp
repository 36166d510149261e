#include "tests/gtest_helpers/elf_symbols.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace qiro::test {

namespace {

using Bytes = std::vector<char>;

bool InFile(const Bytes& file, uint64_t offset, uint64_t length) {
    return offset <= file.size() && length <= file.size() - offset;
}

template <typename T>
bool ReadAt(const Bytes& file, uint64_t offset, T* out) {
    if (!InFile(file, offset, sizeof(T))) return false;
    std::memcpy(out, file.data() + offset, sizeof(T));
    return true;
}

// The NUL-terminated name at `offset` of a string table, or false when it runs off it.
bool NameAt(const Bytes& file, uint64_t table, uint64_t tableSize, uint64_t offset,
            std::string* name) {
    if (offset >= tableSize || !InFile(file, table, tableSize)) return false;
    const char* start = file.data() + table + offset;
    const void* end = std::memchr(start, '\0', tableSize - offset);
    if (!end) return false;
    name->assign(start, static_cast<const char*>(end));
    return true;
}

template <typename Ehdr, typename Shdr, typename Sym, unsigned char (*TypeOf)(unsigned char),
          unsigned char (*BindOf)(unsigned char)>
void ReadTable(const Bytes& file, ElfSymbolTable* table) {
    Ehdr header;
    if (!ReadAt(file, 0, &header)) {
        table->error = "truncated ELF header";
        return;
    }
    if (header.e_shentsize != sizeof(Shdr)) {
        table->error = "unexpected section header size";
        return;
    }
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Shdr section;
        if (!ReadAt(file, header.e_shoff + uint64_t{i} * sizeof(Shdr), &section)) {
            table->error = "truncated section headers";
            return;
        }
        if (section.sh_type != SHT_DYNSYM) continue;
        Shdr strings;
        if (section.sh_link >= header.e_shnum ||
            !ReadAt(file, header.e_shoff + uint64_t{section.sh_link} * sizeof(Shdr), &strings)) {
            table->error = "the symbol table has no string table";
            return;
        }
        if (section.sh_entsize != sizeof(Sym) || !InFile(file, section.sh_offset, section.sh_size)) {
            table->error = "malformed dynamic symbol table";
            return;
        }
        const uint64_t count = section.sh_size / sizeof(Sym);
        for (uint64_t s = 1; s < count; ++s) {  // entry 0 is the null symbol
            Sym symbol;
            ReadAt(file, section.sh_offset + s * sizeof(Sym), &symbol);
            ElfSymbol read;
            if (!NameAt(file, strings.sh_offset, strings.sh_size, symbol.st_name, &read.name)) {
                table->error = "a symbol name lies outside its string table";
                return;
            }
            read.size = symbol.st_size;
            read.type = TypeOf(symbol.st_info);
            read.binding = BindOf(symbol.st_info);
            read.defined = symbol.st_shndx != SHN_UNDEF;
            table->symbols.push_back(read);
        }
        table->ok = true;
        return;
    }
    table->error = "no dynamic symbol table";
}

unsigned char Type32(unsigned char info) { return ELF32_ST_TYPE(info); }
unsigned char Bind32(unsigned char info) { return ELF32_ST_BIND(info); }
unsigned char Type64(unsigned char info) { return ELF64_ST_TYPE(info); }
unsigned char Bind64(unsigned char info) { return ELF64_ST_BIND(info); }

bool NativeByteOrder(unsigned char data) {
    const uint16_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return data == (first == 1 ? ELFDATA2LSB : ELFDATA2MSB);
}

}  // namespace

ElfSymbolTable ReadDynamicSymbols(const std::string& path) {
    ElfSymbolTable table;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        table.error = "cannot open " + path;
        return table;
    }
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
        table.error = path + " is not an ELF file";
        return table;
    }
    if (!NativeByteOrder(static_cast<unsigned char>(file[EI_DATA]))) {
        table.error = path + " is not in this machine's byte order";
        return table;
    }
    switch (file[EI_CLASS]) {
        case ELFCLASS32:
            table.bits = 32;
            ReadTable<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym, Type32, Bind32>(file, &table);
            break;
        case ELFCLASS64:
            table.bits = 64;
            ReadTable<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym, Type64, Bind64>(file, &table);
            break;
        default:
            table.error = path + " has an unknown ELF class";
    }
    return table;
}

}  // namespace qiro::test
