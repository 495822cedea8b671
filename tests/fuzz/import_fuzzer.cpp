// libFuzzer target: see fuzz_targets.h.
#include <QCoreApplication>

#include "fuzz_targets.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The commands wait for their worker threads in an event loop, which wants an application.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzImport(data, size);
    return 0;
}
