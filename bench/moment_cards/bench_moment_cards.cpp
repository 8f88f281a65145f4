// The moment cards on one core: one layout pass plus one paint of a list card holding nine
// decoded grid cells, and of a masonry card with its decoded cover (target: under 2 ms each).
// The pictures are decoded before the timing starts; each round changes the width by a pixel so
// that the layout runs again.
#include "app/features/moments/pages/moment_cards.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "bench/widget_bench_main.h"
#include "framework/state/provider_container.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLayout>
#include <QPainter>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;

namespace {

// Embeds generated JPEGs as base64 data addresses in a moment, builds a card from it, and pumps
// the event loop until no picture of the card is still loading. The card then goes to one shared
// timed loop, which resizes, lays out and paints it into an off-screen image. Both benchmarks
// follow that order, because a picture still loading would put decoding into the figure. If the
// wait runs out, the benchmark is skipped with an error and the timed loop is not entered.
QString benchPicture(int i) {
    QImage image(QSize(640, 480), QImage::Format_RGB32);
    image.fill(QColor::fromHsv((i * 40) % 360, 160, 220));
    QPainter painter(&image);
    painter.drawEllipse(QRect(100, 80, 300, 300));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return u"data:image/jpeg;base64,"_s + QString::fromLatin1(bytes.toBase64());
}

Moment benchMoment(int pictures) {
    Moment moment;
    moment.id = u"b1"_s;
    moment.user_id = u"7"_s;
    moment.user_name = u"Bench Author"_s;
    moment.content = u"An evening by the river with friends 😍 and a long walk home along the water"_s;
    moment.content_type = MomentContentType::image;
    for (int i = 0; i < pictures; ++i) {
        moment.media_urls.append(benchPicture(i));
    }
    moment.topics = {u"travel"_s, u"evening"_s};
    moment.like_count = 1250;
    moment.comment_count = 32;
    moment.share_count = 4;
    return moment;
}

// Waits, outside the timing, until every picture of `widget` has been decoded.
bool decodeAll(QWidget* widget) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        // Falls to false as soon as one picture is still loading; a status other than loading
        // counts as finished.
        bool done = true;
        for (const CachedNetworkImage* image : widget->findChildren<CachedNetworkImage*>()) {
            done = done && image->status() != CachedNetworkImage::Status::loading;
        }
        if (done) {
            return true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return false;
}

void layoutAndPaint(benchmark::State& state, QWidget* card, int width) {
    // The loop alternates between width and width + 1, for example 360 and 361, so two spare
    // pixels hold both.
    QImage canvas(QSize(width + 2, 1200), QImage::Format_ARGB32_Premultiplied);
    int round = 0;
    for (auto _ : state) {
        const int w = width + (round++ % 2);
        // heightForWidth gives -1 when the height does not depend on the width; the size hint then
        // supplies the height.
        card->resize(w, card->heightForWidth(w) > 0 ? card->heightForWidth(w) : card->sizeHint().height());
        if (card->layout()) {
            // Lays out now instead of waiting for the posted request, so the work falls inside
            // this round.
            card->layout()->activate();
        }
        // A null receiver means every widget: layout requests that the resize posted for nested
        // children are also handled before the paint.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QPainter painter(&canvas);
        card->render(&painter);
    }
}

void BM_MomentCardNineCells(benchmark::State& state) {
    ProviderContainer container;
    MomentCard card(container, benchMoment(9), false, {}, {});
    card.resize(360, 800);
    card.show();
    if (!decodeAll(&card)) {
        state.SkipWithError("the pictures did not decode");
        return;
    }
    state.counters["cells"] = double(card.cells().size());
    layoutAndPaint(state, &card, 360);
}
// Each repetition calls the function again, so the card is rebuilt and its pictures decoded anew,
// outside the timing.
BENCHMARK(BM_MomentCardNineCells)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_WaterfallCardDecodedCover(benchmark::State& state) {
    WaterfallMomentCard card(benchMoment(3), false, {}, {}, {});
    card.resize(180, 400);
    card.show();
    if (!decodeAll(&card)) {
        state.SkipWithError("the cover did not decode");
        return;
    }
    layoutAndPaint(state, &card, 180);
}
BENCHMARK(BM_WaterfallCardDecodedCover)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    // The macro is pasted into QStringLiteral, so the build must define it as a string literal.
    return zuvaro::bench::runWidgetBenchmarks(
        argc, argv, [] { MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_BENCH_ASSET_DIR)); });
}
