// Feeds arbitrary bytes to the settings-file reader, the car-list parser and the hand-over
// message reader.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/cmdline.h"
#include "app/config.h"
#include "app/handover.h"
#include "platform/os/secret.h"

// Runs the same input through independent parsers as a stream, a C string and raw bytes; parse
// results are not checked, so a failure shows only as a crash or sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        SecretStoreUseFile("/nonexistent/zyn_fuzz_secret.txt");
        return true;
    }();
    (void)ready;

    std::string text(reinterpret_cast<const char*>(data), size);
    // An empty input is opened with length 1, since fmemopen may refuse zero; that byte is the
    // string's own terminator.
    if (FILE* f = fmemopen(text.data(), text.size() ? text.size() : 1, "rb")) {
        ReadConfigFrom(f);
        std::fclose(f);
    }

    // Without a zero byte, find gives npos and the whole text is kept.
    std::string cars = text.substr(0, text.find('\0'));
    uint32_t mask = 0;
    ParseCarsOption(cars.c_str(), &mask);

    HandOverMessage m{};
    // Only a message that decodes is encoded again.
    if (DecodeHandOver(data, size, &m)) {
        uint8_t out[HANDOVER_MESSAGE_MAX];
        EncodeHandOver(m, out);
    }
    HandOverKindOf(cars.c_str());
    return 0;
}
