#pragma once

#include "app/shared/views/sticker_view_options.h"

#include <QPointer>
#include <QWidget>

namespace zuvaro::app {

// Chooses the player for an animated source: ".tgs" is inflated and played, any other vector
// animation (".json") is read from its address, app folder file or asset and played, and
// everything else goes to AnimatedGifImage. Upload paths become media addresses first.
class AnimatedStickerImage : public QWidget {
    Q_OBJECT

public:
    explicit AnimatedStickerImage(StickerViewOptions options, QWidget* parent = nullptr);
    ~AnimatedStickerImage() override;

    static bool isTgsSource(QStringView source);
    // ".json" or ".tgs".
    static bool isLottieSource(QStringView source);

    void setSource(const QString& source);
    const StickerViewOptions& options() const { return m_options; }
    // The player chosen for the current source (a LottieImage or an AnimatedGifImage).
    QWidget* player() const { return m_player; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void rebuild();

    StickerViewOptions m_options;
    QPointer<QWidget> m_player;
};

}  // namespace zuvaro::app
