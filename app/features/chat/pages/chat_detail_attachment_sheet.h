#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QStackedWidget;

namespace zuvaro::app {

class ClockAnimation;

// One action of the attachment sheet (and of the camera choice): its icon, its label, what a tap
// runs and whether it is switched on.
struct AttachmentActionData {
    QString iconAsset;  // an asset key, "assets/images/attachment_actions/<name>.png"
    QString label;
    std::function<void()> action;
    bool active = false;
};

// One tappable tile: a 66 x 66 rounded square with the icon tinted in its colour (a plus when the
// icon cannot be loaded) and the label below it on one line.
class AttachmentOption : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTileSize = 66;
    static constexpr int kIconSize = 38;
    static constexpr int kLabelGap = 7;

    explicit AttachmentOption(AttachmentActionData data, QWidget* parent = nullptr);
    ~AttachmentOption() override;

    const AttachmentActionData& data() const { return m_data; }
    QString label() const { return m_data.label; }
    bool isActive() const { return m_data.active; }
    // False when the icon asset could not be loaded and the plus stands in.
    bool iconLoaded() const { return !m_icon.isNull(); }
    QColor iconColor() const;
    QColor tileColor() const;
    QColor borderColor() const;
    // What a tap does: a selection click, then the action.
    void trigger();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool dark() const;

    AttachmentActionData m_data;
    QImage m_icon;  // the asset as loaded, untinted
    bool m_pressed = false;
};

// Four equal cells, 18 px apart; an empty cell shows nothing.
class AttachmentActionRow : public QWidget {
    Q_OBJECT

public:
    AttachmentActionRow(const QList<AttachmentActionData>& cells, QWidget* parent = nullptr);
};

// One page of eight cells: cells 0 to 3 and 4 to 7 as two rows 12 px apart, 34 px at the sides.
class AttachmentActionPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCells = 8;

    AttachmentActionPage(const QList<AttachmentActionData>& actions, QWidget* parent = nullptr);
};

// The dots under a pager of more than one page: 7 px dots 4 px apart on each side, the current
// one darker, each colour change over 160 ms.
class AttachmentPageDots : public QWidget {
    Q_OBJECT

public:
    AttachmentPageDots(int count, int current, bool dark, QWidget* parent = nullptr);
    ~AttachmentPageDots() override;

    void setCurrent(int current);
    int current() const { return m_current; }
    int count() const { return m_count; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_count;
    int m_current;
    int m_previous;
    bool m_dark;
    ClockAnimation* m_animation;
};

// The attachment actions of the composer's inline panel. Every action closes the panel before
// it runs. A fresh sheet starts at page 0.
class AttachmentSheet : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        std::function<void()> album;
        std::function<void()> camera;
        std::function<void()> call;     // private chats only; empty otherwise
        std::function<void()> meeting;  // groups only; empty otherwise
        std::function<void()> favourites;
        std::function<void()> file;
        std::function<void()> burnToggle;
        std::function<void()> close;
        bool burnActive = false;
        bool burnAllowed = false;
    };

    static constexpr int kPagerHeight = 196;

    explicit AttachmentSheet(Inputs inputs, QWidget* parent = nullptr);
    ~AttachmentSheet() override;

    // The actions in their pages of eight, in the sheet's order.
    QList<QList<AttachmentActionData>> buildPages() const { return _buildPages(); }
    // "Burn" in the interface language.
    static QString localizedBurnAfterReadLabel() { return _localizedBurnAfterReadLabel(); }
    int currentPage() const { return m_currentPage; }
    int pageCount() const;
    // The tiles, in order.
    QList<AttachmentOption*> options() const;
    AttachmentPageDots* pageDots() const { return m_dots; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QList<QList<AttachmentActionData>> _buildPages() const;
    static QString _localizedBurnAfterReadLabel();
    std::function<void()> _closeThen(std::function<void()> action) const;
    void showPage(int index);

    Inputs m_inputs;
    QStackedWidget* m_pager = nullptr;
    AttachmentPageDots* m_dots = nullptr;
    int m_currentPage = 0;
    bool m_focusedOnce = false;
};

}  // namespace zuvaro::app
