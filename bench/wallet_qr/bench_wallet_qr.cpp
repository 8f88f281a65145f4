// On one core: zxing-cpp's decode of a 1280 x 720 camera frame holding a QR code and of one
// holding none (target: under 20 ms each); a card's first-frame read of the status cache, the
// memory entry parsed into its record (target: under 20 us); and the cache writes of 30 cards
// made in one turn, their preference file written once at the next turn (reported).
#include "app/features/chat/widgets/message_bubble/wallet_status_cache.h"
#include "app/features/qr/services/qr_scanner.h"
#include "framework/preferences.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// A grey 1280 x 720 frame, with a 300-pixel QR code of a user link in its middle when asked.
QImage cameraFrame(bool withCode) {
    QImage frame(1280, 720, QImage::Format_RGB32);
    frame.fill(QColor(0x80, 0x86, 0x8C));
    if (!withCode)
        return frame;
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setMargin(4);
    const ZXing::BitMatrix matrix =
        writer.encode(L"tandelo://user/5f0c2a9e-9a41-4b8e-8d7e-1f2a3b4c5d6e", 300, 300);
    QImage code(matrix.width(), matrix.height(), QImage::Format_RGB32);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            code.setPixel(x, y, matrix.get(x, y) ? qRgb(20, 20, 20) : qRgb(235, 235, 235));
    QPainter painter(&frame);
    painter.drawImage((frame.width() - code.width()) / 2, (frame.height() - code.height()) / 2, code);
    return frame;
}

void BM_DecodeFrameWithCode(benchmark::State& state) {
    const QImage frame = cameraFrame(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeQrCodes(frame));
    state.SetLabel(decodeQrCodes(frame).isEmpty() ? "not read" : "read");
}
BENCHMARK(BM_DecodeFrameWithCode)->Unit(benchmark::kMillisecond);

void BM_DecodeFrameWithoutCode(benchmark::State& state) {
    const QImage frame = cameraFrame(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeQrCodes(frame));
}
BENCHMARK(BM_DecodeFrameWithoutCode)->Unit(benchmark::kMillisecond);

RedPacketInfo samplePacket(int index) {
    RedPacketInfo info;
    info.id = QStringLiteral("rp-%1").arg(index);
    info.sender_id = QStringLiteral("20002");
    info.sender_name = QStringLiteral("Nick bob");
    info.total_amount = 88;
    info.total_count = 5;
    info.remaining_amount = 40;
    info.remaining_count = 2;
    info.message = QStringLiteral("Happy new year");
    info.created_at = *WalletTime::parse(u"2024-05-01T08:30:00Z");
    return info;
}

void BM_FirstFrameCacheRead(benchmark::State& state) {
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("bench.ini")));
    WalletStatusCache cache(&preferences, [] { return QStringLiteral("20001"); });
    cache.cacheRedPacket(samplePacket(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.getCachedRedPacket(QStringLiteral("rp-1")));
}
BENCHMARK(BM_FirstFrameCacheRead)->Unit(benchmark::kMicrosecond);

void BM_ThirtyCardsCacheWrites(benchmark::State& state) {
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("bench.ini")));
    WalletStatusCache cache(&preferences, [] { return QStringLiteral("20001"); });
    QList<RedPacketInfo> packets;
    for (int i = 0; i < 30; ++i)
        packets.append(samplePacket(i));
    for (auto _ : state) {
        for (const RedPacketInfo& packet : packets)
            cache.cacheRedPacket(packet);
        // The writes of the turn, at the next one.
        QCoreApplication::processEvents();
    }
    state.SetLabel(cache.pendingWrites() == 0 ? "written" : "pending");
}
BENCHMARK(BM_ThirtyCardsCacheWrites)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
