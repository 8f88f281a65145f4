// The lenient ISO-8601 reader over any text, and the forms of what it reads.
#include "framework/timestamp.h"
#include "fuzz/fuzz_support.h"

#include <QDateTime>
#include <QString>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("TZ", "Asia/Shanghai");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(zuvaro::fuzz::inputBytes(data, size));
    if (const std::optional<zuvaro::Timestamp> stamp = zuvaro::Timestamp::parseIso8601(text)) {
        stamp->toIso8601Utc();
        stamp->toLocalIso8601();
        stamp->millisecondsSinceEpoch();
    }
    return 0;
}
