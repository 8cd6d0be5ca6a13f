// The script parser over any text: a script or a one-line reason, never a crash; every action
// in time order and on a line of the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/cli/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<host::Script> script = host::parse_script(text, &error);
    if (!script.has_value()) {
        if (error.rfind("script:", 0) != 0) {
            std::abort();
        }
        return 0;
    }
    machine::Duration last{};
    for (const host::ScriptAction& action : script->actions) {
        if (action.at < last || action.line < 1 || static_cast<std::size_t>(action.line) > size) {
            std::abort();
        }
        last = action.at;
    }
    return 0;
}
