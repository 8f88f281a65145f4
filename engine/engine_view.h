#pragma once

#include "engine/engine_export.h"

#include <QPointer>
#include <QWidget>

namespace zuvaro::engine {

// The one child view of the host window. The application mounts its root view here;
// the view produces frames on request and tells when one has been presented. While the
// window is still hidden a frame is rendered off screen, so the host learns that the
// application has drawn before anything is shown.
class ZUVARO_ENGINE_EXPORT EngineView : public QWidget {
    Q_OBJECT

public:
    explicit EngineView(QWidget* parent = nullptr);
    ~EngineView() override;

    void setRootView(QWidget* root);
    QWidget* rootView() const { return m_root; }

    void scheduleFrame();
    bool hasPresentedFrame() const { return m_framesPresented > 0; }
    int framesPresented() const { return m_framesPresented; }

Q_SIGNALS:
    void framePresented();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void produceFrame();

    QPointer<QWidget> m_root;
    bool m_frameScheduled = false;
    bool m_frameWanted = false;
    int m_framesPresented = 0;
};

}  // namespace zuvaro::engine
