#pragma once

// The HTTP layer's fuzz entry point, shared by its fuzzer and by the replay test in
// tests/serve; as those of fuzz_targets.h it returns normally for any input and aborts on a fault.

#include <cstddef>
#include <cstdint>

// The bytes once as a request target through the parser, the router and the static files, and
// once as what a client sends on a connection to a running server, which must answer with HTTP
// or close, never hang, and serve the next connection.
void fuzzHttp(const std::uint8_t* data, std::size_t size);
