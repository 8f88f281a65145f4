#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>

#include <memory>

class QWidget;

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

class LottieComposition;

// The animations drawn inside message rows and chat-list previews (inline emoji, reaction
// chips, large emoji, built-in stickers). Each animation file is decoded once and each file at
// each pixel size has one renderer, whose current frame every row shares; one clock timer
// advances them all while any row that shows one is on screen. So a screen of fifty rows with
// the same emoji renders one frame per tick, not fifty players.
class InlineAnimations : public QObject {
    Q_OBJECT

public:
    static constexpr int kTickMs = 33;

    static InlineAnimations& instance();

    // The current frame of the asset at `devicePixels` (fitted inside, transparent around);
    // a null image when the file cannot be read or is no animation.
    QImage frame(const QString& assetPath, QSize devicePixels);
    // The animation's first frame, still.
    QImage firstFrame(const QString& assetPath, QSize devicePixels);
    // Whether the asset reads as an animation (decoded once, then remembered).
    bool canLoad(const QString& assetPath);

    // A row that shows animations asks to be repainted on each tick while it is registered.
    void addClient(QWidget* client);
    void removeClient(QWidget* client);

    int clientCount() const { return int(m_clients.size()); }
    int compositionCount() const;
    int rendererCount() const { return int(m_renderers.size()); }
    bool isTicking() const;
    // Timers this registry has made; one for the life of the process.
    int timerCount() const { return m_timer ? 1 : 0; }
    // Frames rendered since the start, for tests and benchmarks.
    qint64 renderCount() const { return m_renders; }

    // Drops every decoded animation and renderer (tests).
    void clear();

private:
    InlineAnimations();
    ~InlineAnimations() override;

    struct Renderer {
        int frame = -1;
        QImage image;
        QImage first;
    };
    const LottieComposition* composition(const QString& assetPath);
    Renderer& renderer(const QString& assetPath, QSize devicePixels);
    QImage render(const LottieComposition& composition, int frame, QSize devicePixels);
    void tick();
    void updateTimer();

    QHash<QString, std::shared_ptr<LottieComposition>> m_compositions;  // null: cannot load
    QHash<QString, Renderer> m_renderers;                               // "<path>@<w>x<h>"
    QSet<QWidget*> m_clients;
    QHash<QWidget*, QPointer<QWidget>> m_guards;
    ClockTimer* m_timer = nullptr;
    qint64 m_epochMs = -1;
    quint64 m_epochClock = 0;  // the clock the epoch was read from
    qint64 m_renders = 0;
};

}  // namespace zuvaro::app
