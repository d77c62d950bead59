/*
 * Loads the plug-in with the real loader, recording the path used and, on failure, the loader's
 * error. It reads the four texts of the info export from a zeroed block laid out as the host's.
 */
#include "plugin_loading.h"

#include <cstring>
#include <vector>

#include "fake_host.h"
#include "plugin_identity.h"  // the DLL's name and version, from the build

PluginLoad LoadPlugin(const std::string& path) {
    PluginLoad load;
    load.path = PLUGIN_FILE_NAME;
    if (!path.empty()) {
        char full[MAX_PATH * 4] = {};
        // GetFullPathNameA returns 0 when it fails, and the path is then used as given.
        load.path = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr) ? full : path;
    }
    load.module = LoadLibraryA(load.path.c_str());
    if (!load.module) load.error = GetLastError();
    return load;
}

PluginDescription DescribePlugin(HMODULE plugin) {
    PluginDescription texts;
    auto info = ExportOf<OnPlugInInfoFn>(plugin, "OMC_OnPlugInInfo");
    if (!info) return texts;
    // The host's block: three 80-byte fields, then the description.
    std::vector<char> block(1024, '\0');
    info(reinterpret_cast<PlugInInfo*>(block.data()));
    // Forcing the last byte to NUL keeps the description read within the block.
    block.back() = '\0';
    // Each of the first three fields is read for at most 79 bytes, so a field with no NUL stops
    // before the next one.
    texts.name.assign(block.data(), strnlen(block.data(), 79));
    texts.vendor.assign(block.data() + 80, strnlen(block.data() + 80, 79));
    texts.version.assign(block.data() + 160, strnlen(block.data() + 160, 79));
    texts.description = block.data() + 240;
    return texts;
}
