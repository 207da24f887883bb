/*
 * Finds where a module is loaded in this process by walking the loaded-module list, then reads the
 * module's file from disk as a 64-bit ELF and collects each defined function symbol from its
 * symbol-table sections as a mangled name plus offset. find later turns a demangled-name ending
 * into an address by adding the load base to the matching offset. The module must already be
 * loaded when the constructor runs, or base stays 0 and no symbols are read. Every read of the
 * file goes through a helper that checks bounds, so a short or malformed file yields fewer symbols
 * instead of a read past the buffer.
 */
#include "ModuleSymbols.h"

#include <cstring>
#include <cxxabi.h>
#include <elf.h>
#include <link.h>
#include <memory>

namespace
{
struct LoadedModule
{
    juce::File file;
    std::uintptr_t base = 0;
};

// Callback for dl_iterate_phdr: returning 1 stops the walk at the first module whose path names
// the same file, and dlpi_addr is the load address that symbol values are relative to.
int findLoadedModule (dl_phdr_info* info, size_t, void* data)
{
    auto& module = *static_cast<LoadedModule*> (data);

    if (info->dlpi_name != nullptr && juce::File (juce::String::fromUTF8 (info->dlpi_name)) == module.file)
    {
        module.base = (std::uintptr_t)info->dlpi_addr;
        return 1;
    }

    return 0;
}

// Gives a pointer only when the whole Struct fits inside bytes, so callers test for null; for
// example, a 64-byte Elf64_Ehdr at offset 0 of a 40-byte file gives null.
template <typename Struct>
const Struct* at (const juce::MemoryBlock& bytes, std::uint64_t offset)
{
    return offset + sizeof (Struct) <= bytes.getSize() ? reinterpret_cast<const Struct*> (bytes.begin() + offset)
                                                       : nullptr;
}

std::string demangled (const char* name)
{
    int status = 0;
    const std::unique_ptr<char, decltype (&std::free)> text (abi::__cxa_demangle (name, nullptr, nullptr, &status),
                                                             &std::free);
    // A nonzero status, as for an unmangled C name such as "main", falls back to the raw name; the
    // unique_ptr frees the demangler's buffer.
    return status == 0 && text != nullptr ? std::string (text.get()) : std::string (name);
}
} // namespace

namespace testhost
{

ModuleSymbols::ModuleSymbols (const juce::File& moduleFile)
{
    LoadedModule module { moduleFile };
    dl_iterate_phdr (findLoadedModule, &module);
    base = module.base;

    juce::MemoryBlock bytes;

    // No load base or an unreadable file leaves functions empty, so isValid reports false.
    if (base == 0 || ! moduleFile.loadFileAsData (bytes))
        return;

    const auto* header = at<Elf64_Ehdr> (bytes, 0);

    // The loop below steps through section headers by sizeof (Elf64_Shdr), so the entry size must
    // match exactly.
    if (header == nullptr || std::memcmp (header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_shentsize != sizeof (Elf64_Shdr))
        return;

    for (int i = 0; i < header->e_shnum; ++i)
    {
        const auto* section = at<Elf64_Shdr> (bytes, header->e_shoff + (std::uint64_t)i * sizeof (Elf64_Shdr));

        // sh_link names the section holding the symbols' string table; an out-of-range link skips
        // the section.
        if (section == nullptr || section->sh_type != SHT_SYMTAB || section->sh_link >= header->e_shnum)
            continue;

        const auto* names = at<Elf64_Shdr> (bytes, header->e_shoff + section->sh_link * sizeof (Elf64_Shdr));

        for (std::uint64_t offset = 0; names != nullptr && offset + sizeof (Elf64_Sym) <= section->sh_size;
             offset += sizeof (Elf64_Sym))
        {
            const auto* symbol = at<Elf64_Sym> (bytes, section->sh_offset + offset);

            // A symbol with value 0 is skipped, as is a name offset outside the string table or a
            // string table extending past the file's end.
            if (symbol == nullptr || ELF64_ST_TYPE (symbol->st_info) != STT_FUNC || symbol->st_value == 0 ||
                symbol->st_name >= names->sh_size || names->sh_offset + names->sh_size > bytes.getSize())
                continue;

            // strnlen caps the name at the rest of the string table, so a missing terminator
            // cannot run past it.
            const auto* name = static_cast<const char*> (bytes.begin()) + names->sh_offset + symbol->st_name;
            functions.emplace_back (std::string (name, strnlen (name, names->sh_size - symbol->st_name)),
                                    (std::uintptr_t)symbol->st_value);
        }
    }
}

void* ModuleSymbols::find (const std::string& demangledNameEnding) const
{
    // Only names that hold the function's own name are demangled: there are tens of thousands.
    const auto qualified = demangledNameEnding.substr (0, demangledNameEnding.find ('('));
    // For example, "ns::Scanner::getScannerExecutable()" gives qualified
    // "ns::Scanner::getScannerExecutable" and ownName "getScannerExecutable".
    const auto colon = qualified.rfind (':');
    auto ownName = colon == std::string::npos ? qualified : qualified.substr (colon + 1);

    // A destructor's mangled name holds its class's name, not the "~".
    if (! ownName.empty() && ownName[0] == '~')
        ownName.erase (0, 1);

    for (const auto& [mangled, offset] : functions)
    {
        // A mangled name contains its identifiers as plain text, so this cheap test rejects most
        // symbols before demangling.
        if (mangled.find (ownName) == std::string::npos)
            continue;

        const auto name = demangled (mangled.c_str());

        // Matches the end of the demangled name, and the first match in symbol-table order wins.
        if (name.size() >= demangledNameEnding.size() &&
            name.compare (name.size() - demangledNameEnding.size(), demangledNameEnding.size(), demangledNameEnding) ==
                0)
            return reinterpret_cast<void*> (base + offset);
    }

    return nullptr;
}
} // namespace testhost
