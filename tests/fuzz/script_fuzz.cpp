// Feeds arbitrary bytes to the script runner as a script file, with no services behind the
// commands (nothing is started, written or sent), then checks that the runner left no script
// running and every message line it added is a terminated text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "ui/commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CommandServices = CommandServiceTable{};
    MessageHooks = MessageHookTable{};
    MessageHooks.connectionCount = [] { return 1; };
    ClearMessages();
    RunScriptText("fuzz", reinterpret_cast<const char*>(data), size);
    if (ScriptDepth != 0)
        std::abort();
    if (std::memchr(ScriptErrorText, 0, sizeof ScriptErrorText) == nullptr)
        std::abort();
    for (int i = 0; i < MessageLineCount(); i++)
        if (std::memchr(MessageLineText(i), 0, MESSAGE_TEXT_SIZE) == nullptr)
            std::abort();
    return 0;
}
