// What the host sees of the module: the table it hands out, and the symbols its file exports.
#include "platform/webapi_module.h"
#include "tests/gtest_helpers/elf_symbols.h"
#include "tests/gtest_helpers/module_harness.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qiro::test {
namespace {

// Opens the built module with dlopen, as a host would, and checks the API table it hands out and
// the symbols it exports. OpenedModule owns the handle and closes it at the end of the test, so
// pointers got through Symbol must not outlive it. When the open fails, Symbol gives null and
// Error the loader's text. The export tests do not open the module this way but read the dynamic
// symbols from its file.
class OpenedModule {
public:
    // RTLD_NOW makes an unresolved symbol fail the open itself instead of a later call.
    OpenedModule() : handle_(dlopen(QIRO_MODULE_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~OpenedModule() {
        if (handle_) dlclose(handle_);
    }
    // A copy would close the same handle a second time.
    OpenedModule(const OpenedModule&) = delete;
    OpenedModule& operator=(const OpenedModule&) = delete;
    void* Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }
    const char* Error() const { return handle_ ? "" : dlerror(); }

private:
    void* handle_;
};

TEST(ModuleTable, GetAPITableHandsOutGTableWithTheTwoMethodRowsAndTheEndRow) {
    OpenedModule module;
    auto getTable = reinterpret_cast<GetAPITableFunction>(module.Symbol("GetAPITable"));
    auto* gTable = static_cast<const APITableEntry*>(module.Symbol("gTable"));
    ASSERT_NE(nullptr, getTable) << module.Error();
    ASSERT_NE(nullptr, gTable);

    const APITableEntry* table = getTable();
    EXPECT_EQ(gTable, table);
    EXPECT_EQ(table, getTable()) << "the same address on every call";

    EXPECT_STREQ("QIRO.Vostrel.Settings", table[0].api);
    EXPECT_EQ(1, table[0].version);
    EXPECT_STREQ("get", table[0].method);
    EXPECT_STREQ("QIRO.Vostrel.Settings", table[1].api);
    EXPECT_EQ(1, table[1].version);
    EXPECT_STREQ("set", table[1].method);
    ASSERT_NE(nullptr, table[0].entry);
    EXPECT_EQ(table[0].entry, table[1].entry) << "both methods lead to the one entry";

    // An all-null row ends the table, which is how a reader without a count finds its length.
    EXPECT_EQ(nullptr, table[2].api);
    EXPECT_EQ(0, table[2].version);
    EXPECT_EQ(nullptr, table[2].method);
    EXPECT_EQ(nullptr, table[2].entry);
}

TEST(ModuleTable, TheHostReadsExactlyTheTwoRows) {
    ASSERT_EQ(1u, Modules().size());
    const auto& rows = Modules()[0]->Rows();
    // The end row is not among the rows, so 2 here agrees with the three rows of gTable.
    ASSERT_EQ(2u, rows.size());
    EXPECT_STREQ("get", rows[0].method);
    EXPECT_STREQ("set", rows[1].method);
}

TEST(ModuleExports, OnlyGetAPITableAndGTableAreDefinedGlobalSymbols) {
    const ElfSymbolTable table = ReadDynamicSymbols(QIRO_MODULE_PATH);
    ASSERT_TRUE(table.ok) << table.error;
    EXPECT_EQ(static_cast<int>(8 * sizeof(void*)), table.bits) << "the file is built for this target";

    std::set<std::string> exported;
    for (const ElfSymbol& symbol : table.symbols) {
        // Weak and unique symbols are visible to the loader as well; inline functions and their
        // statics often come out that way, so they count as exports here.
        const bool global = symbol.binding == STB_GLOBAL || symbol.binding == STB_WEAK ||
                            symbol.binding == STB_GNU_UNIQUE;
        if (symbol.defined && global) exported.insert(symbol.name);
    }
    EXPECT_EQ((std::set<std::string>{"GetAPITable", "gTable"}), exported);
}

TEST(ModuleExports, GTableIsDataOfThreeRows) {
    const ElfSymbolTable table = ReadDynamicSymbols(QIRO_MODULE_PATH);
    ASSERT_TRUE(table.ok) << table.error;
    const ElfSymbol* gTable = nullptr;
    const ElfSymbol* getTable = nullptr;
    for (const ElfSymbol& symbol : table.symbols) {
        if (symbol.defined && symbol.name == "gTable") gTable = &symbol;
        if (symbol.defined && symbol.name == "GetAPITable") getTable = &symbol;
    }
    ASSERT_NE(nullptr, gTable);
    ASSERT_NE(nullptr, getTable);
    EXPECT_EQ(static_cast<unsigned>(STT_OBJECT), gTable->type);
    EXPECT_EQ(static_cast<unsigned>(STT_FUNC), getTable->type);
    // Four words a row: 16 bytes on the 32-bit appliance, 32 on a 64-bit build.
    const uint64_t expected = table.bits == 32 ? 48 : 96;
    EXPECT_EQ(expected, gTable->size);
    // Compares the size with this build's own APITableEntry, the struct through which the tests
    // above read the rows.
    EXPECT_EQ(3 * sizeof(APITableEntry), gTable->size);
}

}  // namespace
}  // namespace qiro::test
