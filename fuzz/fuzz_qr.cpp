// The scanned-code reader over any text, as the scanner hands it over.
#include "app/core/utils/qr_payload.h"
#include "fuzz/fuzz_support.h"

#include <QString>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(zuvaro::fuzz::inputBytes(data, size));
    if (const std::optional<zuvaro::app::TandeloQrPayload> payload =
            zuvaro::app::parseTandeloQrPayload(text)) {
        if (payload->value.isEmpty()) {
            __builtin_trap();  // the reader promises a value
        }
    }
    return 0;
}
