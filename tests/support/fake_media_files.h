#pragma once

#include <QByteArray>
#include <QString>

namespace zuvaro::testing {

class FakeService;

// Keeps `body` as the uploaded file "<kind>/<name>" without an upload, so that
// GET /media/uploads/<kind>/<name> serves it with `contentType`.
void seedFakeMediaFile(FakeService& service, const QString& kind, const QString& name, const QByteArray& body,
                       const QByteArray& contentType = QByteArrayLiteral("image/png"));

}  // namespace zuvaro::testing
