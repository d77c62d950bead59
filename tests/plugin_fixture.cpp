/*
 * Shared setup for the plug-in tests. The DLL is loaded once per process behind a function-local
 * static, and its heap calls are routed to a guard heap. Each PluginTest starts from a fresh fake
 * host and drives the menu export to get the callbacks the plug-in registers. TempDataFolder gives
 * each test its own data folder under the temp path.
 */
#include "plugin_fixture.h"

#include <filesystem>
#include <fstream>

#include "guard_heap.h"
#include "plugin_identity.h"  // the DLL's name and version, from the build

namespace {

// The plug-in, loaded once for the whole run, allocating from the guard heap.
struct GuardedPlugin {
    HMODULE module = LoadLibraryA(PLUGIN_FILE_NAME);
    // Declared after module, so it is built from the DLL that is already loaded. The constructor
    // then points the host's block measurement at the guard heap.
    GuardHeap heap{module};
    GuardedPlugin() { g_pluginBlockSize = &GuardHeap::BlockSize; }
};

const GuardedPlugin& Plugin() {
    // Built on first use and never freed, so every test in the run shares one load of the DLL.
    static const GuardedPlugin plugin;
    return plugin;
}

}  // namespace

HMODULE PluginModule() { return Plugin().module; }

std::wstring FromShiftJis(const std::string& bytes) {
    if (bytes.empty()) return {};
    // One wide character per byte is always enough. On invalid bytes the call returns 0 and the
    // result is empty.
    std::wstring wide(bytes.size(), L'\0');
    int length = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), wide.data(),
                                     int(wide.size()));
    wide.resize(size_t(length));
    return wide;
}

void PluginTest::SetUp() {
    ASSERT_NE(PluginModule(), nullptr) << "LoadLibraryA failed: " << GetLastError();
    ASSERT_TRUE(Plugin().heap.hooked()) << "the plug-in's calloc, realloc and free are not on the guard heap";
    host() = FakeHost{};
}

int PluginTest::MenuInit(HMENU menu, int menuType) {
    return PluginExportAs<OnMenuInitFn>("OMC_OnMenuInit")(nullptr, menu, menuType);
}

CommandCallback PluginTest::RegisteredCommand() {
    MenuInit(nullptr, 1);
    // Each call builds the menu again, so the last registration is returned. The result is null if
    // the plug-in registered nothing.
    return host().commands.empty() ? nullptr : host().commands.back().onCommand;
}

StateCallback PluginTest::RegisteredState() {
    MenuInit(nullptr, 1);
    return host().stateCallbacks.empty() ? nullptr : host().stateCallbacks.back().onState;
}

TempDataFolder::TempDataFolder() {
    static int serial = 0;
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps parallel runs apart, and the counter keeps folders within one run
    // apart. The trailing backslash lets a mailbox name be appended directly.
    path_ = std::string(temp) + "ombry-test-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++serial) + "\\";
    std::filesystem::create_directories(path_);
}

TempDataFolder::~TempDataFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempDataFolder::WriteSettings(const std::string& mailBox, const std::string& content) const {
    // Narrow paths go through the ANSI code page, as the host's own do.
    const std::string folder = path_ + mailBox;
    CreateDirectoryA(folder.c_str(), nullptr);
    std::ofstream(folder + "MailBox.ini", std::ios::binary) << content;
}
