#pragma once

#include "app/features/settings/widgets/settings_glyphs.h"
#include "app/shared/accessibility/accessible_text.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace zuvaro::app {

class ClockAnimation;
class ProgressRing;

// The few glyphs of the profile screens that the settings glyphs lack.
enum class ProfileGlyph { camera, photo, deleteBin, personAdd, copy, moon, close, scanner };
void paintProfileGlyph(QPainter& painter, ProfileGlyph glyph, const QRectF& box, const QColor& color);

// An entry of the editor's action cards: a rounded square in the tile colour with a white icon,
// the label and a chevron; a tap gives the selection haptic and runs the action.
class ProfileActionItem : public QWidget, public PaintedAccessible {
    Q_OBJECT

public:
    using Icon = std::function<void(QPainter&, const QRectF&, const QColor&)>;
    ProfileActionItem(Icon icon, const QColor& tile, const QString& label, bool dark,
                      QWidget* parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString& label);
    void setDark(bool dark);
    QSize sizeHint() const override;

    PaintedAccessibleFace accessibleFace() const override { return {QAccessible::Button, m_label, {}, true}; }
    void accessiblePress() override { Q_EMIT tapped(); }

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Icon m_icon;
    QColor m_tile;
    QString m_label;
    bool m_dark;
};

// An entry of the avatar sheet: an optional icon and the label, red when destructive, bold when
// asked; a tap gives the selection haptic and runs the action.
class ProfileSheetItem : public QWidget, public PaintedAccessible {
    Q_OBJECT

public:
    struct Options {
        QString label;
        std::optional<ProfileGlyph> icon;
        bool dark = false;
        bool destructive = false;
        bool bold = false;
    };
    explicit ProfileSheetItem(Options options, QWidget* parent = nullptr);

    const Options& options() const { return m_options; }
    QColor textColor() const;
    QSize sizeHint() const override;

    PaintedAccessibleFace accessibleFace() const override {
        return {QAccessible::Button, m_options.label, {}, true};
    }
    void accessiblePress() override { Q_EMIT tapped(); }

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Options m_options;
};

// The mark beside the username: a spinner while checking, a green check (scaling in over
// 300 ms) when available, a red cross when taken or failed, nothing otherwise.
class UsernameStatusMark : public QWidget {
    Q_OBJECT

public:
    enum class State { none, checking, available, unavailable };
    static constexpr std::chrono::milliseconds kScaleIn{300};
    static QColor availableColor() { return QColor::fromRgba(0xFF4FAE4E); }
    static QColor unavailableColor() { return QColor::fromRgba(0xFFE53935); }

    explicit UsernameStatusMark(QWidget* parent = nullptr);

    void setState(State state);
    State state() const { return m_state; }
    // The check's scale, 0 to 1.
    qreal scale() const;
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    State m_state = State::none;
    ProgressRing* m_spinner;
    ClockAnimation* m_scale;
};

// The question before a username change: a card on the blurred, dimmed layer of `context` (the
// pages, beneath the lock gate) with the orange warning sign, the title, the explanation and the
// new name, Cancel and Confirm. A click on the barrier, Escape or Cancel answers false; Confirm
// true. Answers once, then goes.
class UsernameChangeConfirm : public QWidget {
    Q_OBJECT

public:
    static QColor warningColor() { return QColor::fromRgba(0xFFE99917); }

    UsernameChangeConfirm(QWidget* context, const QString& newUsername);
    ~UsernameChangeConfirm() override;

    QWidget* card() const { return m_card; }
    QAbstractButton* cancelButton() const { return m_cancel; }
    QAbstractButton* confirmButton() const { return m_confirm; }
    QString bodyText() const;
    // Closes with `confirmed` as the answer (a later call does nothing).
    void answer(bool confirmed);

Q_SIGNALS:
    void answered(bool confirmed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QPointer<QWidget> m_window;
    QImage m_backdrop;
    QWidget* m_card;
    QLabel* m_body;
    QAbstractButton* m_cancel;
    QAbstractButton* m_confirm;
    bool m_answered = false;
};

}  // namespace zuvaro::app
