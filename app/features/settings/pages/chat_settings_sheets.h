#pragma once

#include "app/core/theme/chat_background.h"
#include "app/shared/accessibility/accessible_text.h"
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
class PreviewBubble : public QWidget, public PaintedAccessible {
    Q_OBJECT

public:
    PreviewBubble(const QString& text, bool isSender, const QColor& color, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    bool isSender() const { return m_sender; }
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    PaintedAccessibleFace accessibleFace() const override { return {QAccessible::StaticText, m_text}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    bool m_sender;
    QColor m_color;
};

// What the two picker sheets share: the preset chosen, which becomes the one the settings hold
// on the turn after the first frame (they may have loaded after the sheet was built), a tap on a
// preset, and the modal sheet around it that the Done button closes.
class PresetPickerSheet : public QWidget {
    Q_OBJECT

public:
    ~PresetPickerSheet() override;

    int selectedIndex() const { return m_selected; }

Q_SIGNALS:
    void closeRequested();

protected:
    PresetPickerSheet(ProviderContainer& container, bool dark, int presetCount, int selected,
                      QWidget* parent);

    void showEvent(QShowEvent* event) override;
    // The preset the settings hold; a value outside the presets names none.
    virtual int storedIndex() const = 0;
    virtual void refresh() = 0;
    // Makes `index` the chosen preset with a light tick and redraws; false, and nothing done,
    // for an index outside the presets.
    bool select(int index);
    // `sheet` opened over `host` at `fraction` of its height, dismissed when it asks to close.
    static ModalBottomSheet* present(PresetPickerSheet* sheet, QWidget* host, double fraction);

    ProviderContainer& m_container;
    const bool m_dark;
    int m_selected;

private:
    const int m_presetCount;
    bool m_corrected = false;
};

// The bubble colour picker: a preview on the chat background and the 20 presets. A tap applies
// a preset at once; closing undoes nothing.
class BubbleColorPickerSheet : public PresetPickerSheet {
    Q_OBJECT

public:
    BubbleColorPickerSheet(ProviderContainer& container, bool dark, QWidget* parent = nullptr);
    ~BubbleColorPickerSheet() override;

    static ModalBottomSheet* show(ProviderContainer& container, QWidget* host);

    void choosePreset(int index);
    QWidget* presetCell(int index) const;
    PreviewBubble* incomingPreview() const;
    PreviewBubble* outgoingPreview() const;
    // The gradient the preview is drawn on.
    ChatGradient previewGradient() const;
    QAbstractButton* doneButton() const;

private:
    struct Ui;
    int storedIndex() const override;
    void refresh() override;

    std::unique_ptr<Ui> ui_;
};

// The chat background picker: a preview of the selected gradient, the 24 gradients, a picture
// from the user's files and the solid colours.
class BackgroundPickerSheet : public PresetPickerSheet {
    Q_OBJECT

public:
    BackgroundPickerSheet(ProviderContainer& container, bool dark, QWidget* parent = nullptr);
    ~BackgroundPickerSheet() override;

    static ModalBottomSheet* show(ProviderContainer& container, QWidget* host);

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
    void albumPickFinished();

private:
    struct Ui;
    int storedIndex() const override;
    void refresh() override;

    bool m_picking = false;
    QPointer<RootDialog> m_dialog;
    std::unique_ptr<Ui> ui_;
};

}  // namespace zuvaro::app
