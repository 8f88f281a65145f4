#pragma once

#include <QWidget>

#include <memory>

class QSlider;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ModalBottomSheet;
class SwitchTile;
class SettingsScreenFrame;

// How chats look and behave: the message and media switches, the chat background, the bubble
// colours and the message font size. Every change applies and is stored at once.
class ChatSettingsPage : public QWidget {
    Q_OBJECT

public:
    ChatSettingsPage(ProviderContainer& container, bool inDesktopPanel, QWidget* parent = nullptr);
    ~ChatSettingsPage() override;

    bool inDesktopPanel() const { return m_inDesktopPanel; }
    bool embedded() const { return m_inDesktopPanel; }

    SettingsScreenFrame* frame() const;
    // The switch rows by their order on the screen: 0 preview, 1 link preview, 2 images,
    // 3 videos, 4 GIFs.
    SwitchTile* switchTile(int index) const;
    QSlider* fontSlider() const;
    QWidget* backgroundRow() const;
    QWidget* bubbleRow() const;
    // What the background row's swatch shows: its fill and whether a gradient is drawn over it.
    QColor swatchColor() const;
    bool swatchHasGradient() const;

    ModalBottomSheet* showBackgroundSheet();
    ModalBottomSheet* showBubbleSheet();

private:
    struct Ui;
    void rebuild();
    void refresh();

    ProviderContainer& m_container;
    bool m_inDesktopPanel;
    std::unique_ptr<Ui> ui_;
};

}  // namespace zuvaro::app
