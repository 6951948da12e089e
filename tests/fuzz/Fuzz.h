#pragma once
// Shared by the fuzz targets: each defines LLVMFuzzerTestOneInput. With clang's libFuzzer
// (ORV_FUZZ) the target fuzzes; otherwise ReplayMain.cpp feeds it its seed corpus and the inputs
// that once crashed it, as a normal test.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

inline QByteArray FuzzBytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A property that must hold for every input: a broken one aborts, which the fuzzer keeps as a crash.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "FUZZ_CHECK failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);    \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
