#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// What every fuzz target shares: libFuzzer's entry points and the bytes of one input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace zuvaro::fuzz {

// The input as a byte array that borrows libFuzzer's buffer (valid for one call).
inline QByteArray inputBytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Qt's messages off and the application object that readers of pictures and documents need,
// offscreen; made once, before the first input.
void startQtApplication(int* argc, char*** argv);
void startCoreApplication(int* argc, char*** argv);

}  // namespace zuvaro::fuzz
