#pragma once

// Entry points shared by the fuzzers (built with clang's libFuzzer) and by the replay test that
// runs every kept case in each CI run. Each returns normally for any input; a fault the fuzzer
// should report (a crash, a sanitizer finding, a broken rule) aborts.

#include <cstddef>
#include <cstdint>

// The bytes as an export folder's project_leaks.json, imported into a fresh data folder: decoded,
// checked, planned, copied and stored. Nothing may be written outside the data folder.
void fuzzImport(const std::uint8_t* data, std::size_t size);

// The bytes as the records of a report (texts of any script and length, any numbers, photos that
// are fine, empty, not pictures or missing), laid out and written. Either a whole PDF or an error.
void fuzzReport(const std::uint8_t* data, std::size_t size);

// The bytes as a request to the field page's server (`quor serve`), asked without a connection: a
// route, its headers and body (a repair as the phone's offline queue sends it). Each answer is one
// of the contract's, JSON where it says so, never data for a request without a paired token, and a
// repair stored only for a device that may write it.
void fuzzField(const std::uint8_t* data, std::size_t size);
