// The two figures of the membership marks on one core: VipProfileSummary.fromJson over 10,000
// contact objects (half of them with a relative badge icon, which the media rule makes
// absolute), and the paint of one chat-list row's 48-pixel avatar frame with its compact badge
// once their looks are in the pixmap cache.
#include "app/core/services/api/endpoint_config.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/features/vip/models/vip_profile_summary.h"
#include "app/features/vip/widgets/vip_avatar_frame.h"
#include "app/features/vip/widgets/vip_badge.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "framework/preferences.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Media addresses resolve against a fixed base, without touching the user's own settings.
struct Media {
    QTemporaryDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("preferences.ini"))};
    api::EndpointManager endpoints{
        api::EndpointSettings::forDefaults(QStringLiteral("https://api.zuvaro.test"),
                                           QStringLiteral("wss://ws.zuvaro.test")),
        preferences};
    Media() { endpoints.publish(); }
};

// A contact as the contact list carries it; every other one with a relative badge icon.
QJsonObject contact(int i) {
    QJsonObject vip{
        {QStringLiteral("level"), i % 3},
        {QStringLiteral("level_name"), i % 3 == 2 ? QStringLiteral("SVIP") : QStringLiteral("VIP")},
        {QStringLiteral("is_active"), i % 3 != 0},
        {QStringLiteral("badge"), QStringLiteral("gold")}};
    vip.insert(QStringLiteral("badge_icon"),
               i % 2 == 0 ? QStringLiteral(" /uploads/vip/badge_%1.png ").arg(i % 7) : QString());
    return QJsonObject{{QStringLiteral("user_id"), QString::number(10000 + i)},
                       {QStringLiteral("nickname"), QStringLiteral("Contact %1").arg(i)},
                       {QStringLiteral("vip"), vip}};
}

void BM_VipProfileSummaryFromJson(benchmark::State& state) {
    static Media media;
    QList<QJsonValue> values;
    for (int i = 0; i < 10000; ++i) {
        values.append(contact(i).value(QStringLiteral("vip")));
    }
    qint64 levels = 0;
    for (auto _ : state) {
        for (const QJsonValue& value : values) {
            const VipProfileSummary summary = VipProfileSummary::fromJson(value);
            levels += summary.level + summary.badge_icon.size();
        }
    }
    benchmark::DoNotOptimize(levels);
    state.SetItemsProcessed(state.iterations() * values.size());
    state.counters["summaries_per_s"] =
        benchmark::Counter(double(state.iterations() * values.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VipProfileSummaryFromJson)->Unit(benchmark::kMillisecond);

// An avatar stand-in that paints what a loaded avatar paints: one pixmap.
class PictureAvatar : public QWidget {
public:
    explicit PictureAvatar(int side) : m_picture(side, side) {
        setFixedSize(side, side);
        m_picture.fill(QColor(0x65, 0xAA, 0xDD));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
};

// One row's marks: the 48 frame (ring 2, radius 12, square) and the 18 compact badge.
void BM_ChatRowMarksPaint(benchmark::State& state) {
    const bool pill = state.range(0) == 1;
    QWidget row;
    row.setAttribute(Qt::WA_DontShowOnScreen);
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(new VipAvatarFrame(2, 48, new PictureAvatar(48), 2.0, 12.0, false));
    // The pill's icon is a data address, so the view needs no network.
    layout->addWidget(
        new VipBadge(2, QString(),
                     pill ? QStringLiteral("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAf"
                                           "FcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==")
                          : QString(),
                     18, true));
    row.resize(220, 64);
    row.show();
    QImage target(row.size(), QImage::Format_ARGB32_Premultiplied);
    // The icon is decoded and has faded in; the first paint draws the looks into the cache.
    QElapsedTimer waited;
    waited.start();
    const auto settled = [&row] {
        const QList<CachedNetworkImage*> icons = row.findChildren<CachedNetworkImage*>();
        return std::all_of(icons.cbegin(), icons.cend(), [](const CachedNetworkImage* icon) {
            return icon->status() != CachedNetworkImage::Status::loading && icon->imageOpacity() >= 1;
        });
    };
    while (!settled() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (!settled()) {
        state.SkipWithError("the badge icon did not load");
        return;
    }
    row.render(&target);
    for (auto _ : state) {
        row.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ChatRowMarksPaint)->Arg(0)->Arg(1)->ArgName("pill")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_BENCH_ASSET_DIR));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
