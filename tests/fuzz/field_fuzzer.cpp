// libFuzzer target: see fuzz_targets.h.
#include <QCoreApplication>

#include "fuzz_targets.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The field server lives on an event loop of this thread.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzField(data, size);
    return 0;
}
