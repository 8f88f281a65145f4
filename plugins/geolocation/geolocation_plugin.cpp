/*
 * Answers position calls from Qt Positioning's default source. For a position, a new source is
 * created, its two outcome signals are connected to a PositionRequest in the coroutine's frame,
 * one update is requested, and the coroutine sleeps until the request reports that it is settled.
 * The source is then deleted and the stored outcome becomes a coordinate map or an error code. The
 * permission answers are constant, and the service check creates a source only to drop it.
 */
#include "plugins/geolocation/geolocation_plugin.h"

#include "engine/engine.h"
#include "engine/plugin_registrar.h"
#include "plugins/method_arguments.h"

#include <QCborMap>
#include <QGeoCoordinate>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QPointer>

#include <QCoroSignal>

#include <memory>

namespace zuvaro::plugins {

using engine::MethodCall;
using engine::MethodResult;

namespace {

// The source is created without a parent, so the unique_ptr alone owns it. One that already
// carries an error is deleted here and counts as missing.
std::unique_ptr<QGeoPositionInfoSource> startDefaultSource() {
    std::unique_ptr<QGeoPositionInfoSource> source(QGeoPositionInfoSource::createDefaultSource(nullptr));
    if (!source || source->error() != QGeoPositionInfoSource::NoError)
        return nullptr;
    return source;
}

// The outcome of one position request. The source's first signal settles it; `settled` is
// emitted once, later on the event loop, so the waiting coroutine never runs inside the
// source's own signal (it deletes the source).
class PositionRequest : public QObject {
    Q_OBJECT

public:
    // The first outcome wins: an error that follows a position changes nothing, and `settled` is
    // queued a single time.
    void settle(std::optional<QGeoPositionInfo> info, QGeoPositionInfoSource::Error error) {
        if (m_settled)
            return;
        m_settled = true;
        // Both results are stored before the signal is queued, because the coroutine reads them as
        // soon as it resumes.
        this->info = std::move(info);
        this->error = error;
        QMetaObject::invokeMethod(this, &PositionRequest::settled, Qt::QueuedConnection);
    }

    std::optional<QGeoPositionInfo> info;
    QGeoPositionInfoSource::Error error = QGeoPositionInfoSource::NoError;

Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
};

}  // namespace

GeolocationPlugin::GeolocationPlugin(engine::PluginRegistrar* registrar, QObject* parent)
    : ChannelPlugin(registrar, parent) {}

bool GeolocationPlugin::isServiceEnabled() {
    return startDefaultSource() != nullptr;
}

QCoro::Task<MethodResult> GeolocationPlugin::handleMethodCall(MethodCall call) {
    const QString& method = call.method;
    if (method == u"isLocationServiceEnabled")
        co_return MethodResult::success(isServiceEnabled());
    if (method == u"checkPermission" || method == u"requestPermission")
        co_return MethodResult::success(QStringLiteral("granted"));
    if (method == u"getCurrentPosition") {
        // A missing or non-boolean value means no high accuracy.
        const bool highAccuracy =
            boolArgument(call.arguments, QStringLiteral("highAccuracy")).value_or(false);
        co_return co_await currentPosition(highAccuracy);
    }
    co_return MethodResult::notImplemented();
}

QCoro::Task<MethodResult> GeolocationPlugin::currentPosition(bool highAccuracy) {
    std::unique_ptr<QGeoPositionInfoSource> source = startDefaultSource();
    if (!source)
        co_return MethodResult::error(QStringLiteral("service-disabled"),
                                      QStringLiteral("No position source is available"));
    // Set before the update is requested, so that it applies to this request. Without high
    // accuracy, satellite positioning is left out.
    source->setPreferredPositioningMethods(highAccuracy
                                               ? QGeoPositionInfoSource::AllPositioningMethods
                                               : QGeoPositionInfoSource::NonSatellitePositioningMethods);
    // Lives in the coroutine frame, so the references in the lambdas hold across the wait.
    // Declared after the source, it is destroyed first if the coroutine ends early, which cuts
    // both connections.
    PositionRequest request;
    QObject::connect(
        source.get(), &QGeoPositionInfoSource::positionUpdated, &request,
        [&request](const QGeoPositionInfo& info) { request.settle(info, QGeoPositionInfoSource::NoError); });
    QObject::connect(
        source.get(), &QGeoPositionInfoSource::errorOccurred, &request,
        [&request](QGeoPositionInfoSource::Error error) { request.settle(std::nullopt, error); });
    // The source reports UpdateTimeoutError itself when no fix comes in time.
    source->requestUpdate(int(kPositionTimeout.count()));
    // An outcome reported inside requestUpdate is not missed: `settled` is queued, so it is
    // emitted only when the event loop runs again, and by then this wait is connected.
    co_await qCoro(&request, &PositionRequest::settled);
    source.reset();
    // A position with an invalid coordinate also lands here; its error is still NoError, so the
    // answer is "position-unavailable".
    if (!request.info || !request.info->coordinate().isValid()) {
        if (request.error == QGeoPositionInfoSource::UpdateTimeoutError)
            co_return MethodResult::error(QStringLiteral("timeout"), QStringLiteral("No position in time"));
        co_return MethodResult::error(QStringLiteral("position-unavailable"),
                                      QStringLiteral("The position source failed"));
    }
    const QGeoCoordinate coordinate = request.info->coordinate();
    QCborMap position{{QStringLiteral("latitude"), coordinate.latitude()},
                      {QStringLiteral("longitude"), coordinate.longitude()}};
    // Not every source knows its accuracy; the key is then left out rather than sent as zero.
    if (request.info->hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
        position.insert(QStringLiteral("accuracy"),
                        request.info->attribute(QGeoPositionInfo::HorizontalAccuracy));
    co_return MethodResult::success(position);
}

void registerGeolocationPlugin(engine::PluginRegistrar* registrar) {
    new GeolocationPlugin(registrar, registrar->engine());
}

}  // namespace zuvaro::plugins

#include "geolocation_plugin.moc"

#include "moc_geolocation_plugin.cpp"
