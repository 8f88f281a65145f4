#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

namespace zuvaro::app {

class LottieView;
class VisibilityDetector;

// A vector animation from the app's assets that plays only while at least a tenth of it shows
// and stops when it scrolls out of view. It is drawn with "contain" and loops.
class VisibleLottie : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kVisibleFraction = 0.1;

    VisibleLottie(const QString& assetPath, qreal width, qreal height, QWidget* parent = nullptr);
    ~VisibleLottie() override;

    bool isLoaded() const { return m_loaded; }
    bool isShownEnough() const { return m_visible; }
    bool isPlaying() const;
    LottieView* view() const { return m_view; }
    VisibilityDetector* detector() const { return m_detector; }
    // Each view's own key, "visible_lottie_<n>".
    const QString& visibilityKey() const { return m_visibilityKey; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void playingChanged(bool playing);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> load();
    void onLoaded();
    void onVisibilityChanged(qreal fraction);

    QString m_assetPath;
    QSize m_box;
    QString m_visibilityKey;
    LottieView* m_view;
    VisibilityDetector* m_detector;
    bool m_visible = false;
    bool m_loaded = false;
};

}  // namespace zuvaro::app
