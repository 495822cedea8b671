// libFuzzer target: see http_fuzz_target.h.
#include <QCoreApplication>

#include "http_fuzz_target.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The server runs on the event loop of this thread.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzHttp(data, size);
    return 0;
}
