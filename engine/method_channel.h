#pragma once

#include "engine/engine_export.h"
#include "engine/method_codec.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <functional>

namespace zuvaro::engine {

class BinaryMessenger;

// A named channel of method calls between the application and a host plug-in.
// The application invokes and awaits; the plug-in installs the handler.
class ZUVARO_ENGINE_EXPORT MethodChannel {
public:
    using Handler = std::function<QCoro::Task<MethodResult>(MethodCall call)>;

    explicit MethodChannel(QString name, BinaryMessenger* messenger = nullptr);

    const QString& name() const { return m_name; }

    QCoro::Task<MethodResult> invokeMethod(QString method, QCborValue arguments = {}) const;
    // An empty handler removes it; calls then answer "not implemented".
    void setMethodCallHandler(Handler handler) const;

private:
    QString m_name;
    BinaryMessenger* m_messenger;
};

}  // namespace zuvaro::engine
