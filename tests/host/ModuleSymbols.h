#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testhost
{
/** The functions of a module loaded in this process, found by name in the module file's own symbol table
    (its ".symtab", as a debugger reads it), so a test host can call a plug-in's internal code in the
    module a host loaded: the plug-in exports only its VST3 entry points.
*/
class ModuleSymbols
{
public:
    /** Reads the symbol table of moduleFile, which must be loaded in this process already. */
    explicit ModuleSymbols (const juce::File& moduleFile);

    /** The module is loaded and its file has a symbol table. */
    bool isValid() const { return base != 0 && ! functions.empty(); }

    /** The address in the loaded module of the function whose demangled name ends with the given text
        (for example "getScannerExecutable()"), so names inside namespaces are found too; null when there
        is none. */
    void* find (const std::string& demangledNameEnding) const;

private:
    std::uintptr_t base = 0;
    std::vector<std::pair<std::string, std::uintptr_t>> functions; // mangled name, offset in the module

    JUCE_DECLARE_NON_COPYABLE (ModuleSymbols)
};
} // namespace testhost
