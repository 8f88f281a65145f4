#pragma once

#include "app/core/theme/chat_background.h"
#include "app/shared/widgets/root_dialog.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QAbstractButton;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ModalBottomSheet;

// A sample chat bubble: radius 16, and 4 at the bottom corner on the sender's side.
class PreviewBubble : public QWidget {
    Q_OBJECT

public:
    PreviewBubble(const QString& text, bool isSender, const QColor& color, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    bool isSender() const { return m_sender; }
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    bool m_sender;
    QColor m_color;
};

// The bubble colour picker: a preview on the chat background and the 20 presets. A tap applies
// a preset at once; closing undoes nothing.
class BubbleColorPickerSheet : public QWidget {
    Q_OBJECT

public:
    BubbleColorPickerSheet(ProviderContainer& container, bool dark, QWidget* parent = nullptr);
    ~BubbleColorPickerSheet() override;

    static ModalBottomSheet* show(ProviderContainer& container, QWidget* host);

    int selectedIndex() const { return m_selected; }
    void choosePreset(int index);
    QWidget* presetCell(int index) const;
    PreviewBubble* incomingPreview() const;
    PreviewBubble* outgoingPreview() const;
    // The gradient the preview is drawn on.
    ChatGradient previewGradient() const;
    QAbstractButton* doneButton() const;

Q_SIGNALS:
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Ui;
    void refresh();

    ProviderContainer& m_container;
    bool m_dark;
    int m_selected = 19;
    bool m_corrected = false;
    std::unique_ptr<Ui> ui_;
};

// The chat background picker: a preview of the selected gradient, the 24 gradients, a picture
// from the user's files and the solid colours.
class BackgroundPickerSheet : public QWidget {
    Q_OBJECT

public:
    BackgroundPickerSheet(ProviderContainer& container, bool dark, QWidget* parent = nullptr);
    ~BackgroundPickerSheet() override;

    static ModalBottomSheet* show(ProviderContainer& container, QWidget* host);

    int selectedIndex() const { return m_selected; }
    void chooseGradient(int index);
    QWidget* gradientTile(int index) const;
    QAbstractButton* albumButton() const;
    QAbstractButton* solidButton() const;
    QAbstractButton* doneButton() const;
    // Picks a picture through the file dialog and makes it the background.
    void chooseFromAlbum();
    RootDialog* showSolidColorDialog();
    RootDialog* solidColorDialog() const { return m_dialog; }
    // Ends when the last album pick has been applied (or given up).
    bool isPickingAlbum() const { return m_picking; }

    static const QList<QColor>& solidColors();

Q_SIGNALS:
    void closeRequested();
    void albumPickFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Ui;
    void refresh();

    ProviderContainer& m_container;
    bool m_dark;
    int m_selected = kDefaultChatGradientIndex;
    bool m_corrected = false;
    bool m_picking = false;
    QPointer<RootDialog> m_dialog;
    std::unique_ptr<Ui> ui_;
};

}  // namespace zuvaro::app
