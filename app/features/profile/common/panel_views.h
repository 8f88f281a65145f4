#pragma once
// The grouped-list views of the user, channel and group profile screens: rounded section cards
// of rows, the round or square action buttons under a header and the bottom action sheets.
// One family for the three screens; a ProfileListStyle carries what differs between them.
// They hold no state of their own: their screen sets what they show.

#include "app/features/profile/common/profile_icons.h"
#include "app/shared/accessibility/accessible_text.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

enum class ProfileListStyle { user, channel, group };

// What each screen's copy of the family looks like.
struct ProfileListLook {
    bool dropsEmptySpacers = false;  // channel and group sections leave out zero-height spacers
    int dividerHeight = 0;           // the height a divider takes: 1 (group), 0 (a hairline on the row)
    qreal cornerRadius = 10;         // group 14
    bool borderedCard = false;       // group: 1 px border and a shadow
    bool iconTiles = false;          // group cells put their icon on a 36 × 36 tile
    bool leadingText = false;        // user cells may start with a leading text
    bool busyButtons = false;        // user action buttons have a busy state
    bool sheetTrailing = false;      // channel and group sheet rows show a trailing view
    bool sheetInk = false;           // group sheet rows use the ink colour, the others the link colour

    static ProfileListLook of(ProfileListStyle style);
};

// The group screen's text colour: the primary text colour in the dark theme, 0xFF15171A in the
// light one.
QColor groupProfileInkFor(const QWidget* context);

// A tinted picture from the packaged assets or a local file: a path ending in ".svg" (any
// case) is drawn as a vector image, any other as a smoothly scaled bitmap, both tinted in the
// colour.
class GroupProfileAssetIcon : public QWidget {
    Q_OBJECT

public:
    GroupProfileAssetIcon(QString path, int size, QColor color, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    const QString& path() const { return m_path; }
    QColor color() const { return m_color; }
    // The picture of `path` at `size`, tinted; a null pixmap when it cannot be read.
    static QPixmap render(const QString& path, int size, const QColor& color, qreal devicePixelRatio);
    static bool isVectorPath(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_path;
    int m_size;
    QColor m_color;
};

// A small turning arc in a colour.
class PanelSpinner : public QWidget {
    Q_OBJECT

public:
    PanelSpinner(int diameter, qreal stroke, QColor color, QWidget* parent = nullptr);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    qreal m_stroke;
    QColor m_color;
    int m_angle = 0;
    ClockTimer* m_timer;
};

// The 56 px top bar of a list sub-page: a back button, the title (semibold 17 px in the primary
// text colour) centred between two stretches, and a 40 × 40 "+" button. The parts are named
// `name` followed by "Bar", "Back", "Title" and "Add"; the caller connects the buttons.
struct PanelAddBar {
    QWidget* bar;
    QToolButton* back;
    QLabel* title;
    QToolButton* add;
};
PanelAddBar buildPanelAddBar(const QString& name, const QString& title, QWidget* page);

// A loading view: a 32 px spinner with a 3 px stroke in `color`, in the middle of the view.
QWidget* buildPanelSpinnerView(const QColor& color, QWidget* parent);

// A rounded card of rows, each but the last followed by a divider indented 16 px.
class PanelSection : public QWidget {
    Q_OBJECT

public:
    // Takes the children. A null colour uses the theme's card or divider colour.
    PanelSection(ProfileListStyle style, QList<QWidget*> children, QColor background = {},
                 QColor divider = {}, QWidget* parent = nullptr);

    // The placeholder a screen puts where a row is hidden: a fixed box of height 0.
    static QWidget* emptySpacer(QWidget* parent = nullptr);
    static bool isEmptySpacer(const QWidget* widget);

    ProfileListStyle listStyle() const { return m_style; }
    // The rows shown, in order, and the dividers between them.
    const QList<QWidget*>& rows() const { return m_rows; }
    int dividerCount() const { return int(m_dividers.size()); }
    QList<QWidget*> dividers() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProfileListStyle m_style;
    QColor m_background;
    QColor m_divider;
    QList<QWidget*> m_rows;
    QList<QPointer<QWidget>> m_dividers;
};

// The 36 × 36 icon tile of the group cells: a gradient square with a border and a shadow and
// the asset picture (else the icon) at 20 px in its centre.
class PanelIconTile : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSide = 36;

    PanelIconTile(std::optional<ProfileIcon> icon, std::optional<QString> assetPath,
                  std::optional<QColor> iconColor, QList<QColor> tileColors, QWidget* parent = nullptr);
    QList<QColor> effectiveTileColors() const;
    QColor effectiveIconColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<ProfileIcon> m_icon;
    std::optional<QString> m_assetPath;
    std::optional<QColor> m_iconColor;
    QList<QColor> m_tileColors;
};

// One row of a section, tappable over its whole area.
class PanelCell : public QWidget, public PaintedAccessible {
    Q_OBJECT

public:
    struct Options {
        std::optional<ProfileIcon> icon;
        std::optional<QString> assetPath;  // group
        std::optional<QColor> iconColor;
        QList<QColor> tileColors;  // group
        QString title;
        std::optional<QString> leadingText;  // user
        std::optional<QColor> titleColor;
        QWidget* trailing = nullptr;  // taken
        std::function<void()> onTap;
    };

    PanelCell(ProfileListStyle style, Options options, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setTitleColor(const std::optional<QColor>& color);
    void setIcon(ProfileIcon icon, const std::optional<QColor>& color);
    // Replaces the trailing view (deleting the old one); nullptr removes it.
    void setTrailing(QWidget* trailing);
    void setOnTap(std::function<void()> onTap) { m_options.onTap = std::move(onTap); }

    // The text drawn for the title: the leading text and a blank before it (user copy).
    QString titleText() const;
    QWidget* trailing() const { return m_trailing; }
    PanelIconTile* tile() const { return m_tile; }
    bool hasIconView() const;
    QColor effectiveTitleColor() const;
    // What a tap does, as a click would.
    void tap();

    // A button named by its title, a trailing text (a count, a value) read after it.
    PaintedAccessibleFace accessibleFace() const override;
    void accessiblePress() override { tap(); }

Q_SIGNALS:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyIcon();
    void applyTitle();

    ProfileListStyle m_style;
    Options m_options;
    QLabel* m_iconLabel = nullptr;
    PanelIconTile* m_tile = nullptr;
    QLabel* m_title = nullptr;
    QPointer<QWidget> m_trailing;
    bool m_trailingGap = false;
    bool m_pressed = false;
};

// An on-off switch that reports clicks and shows what its screen sets; the click does not move it.
class PanelSwitch : public QWidget, public PaintedAccessible {
    Q_OBJECT

public:
    explicit PanelSwitch(QWidget* parent = nullptr);
    void setChecked(bool checked);
    bool isChecked() const { return m_checked; }
    QSize sizeHint() const override { return {51, 31}; }

    // A check box named by the row it ends; a press reports a click as a tap does.
    PaintedAccessibleFace accessibleFace() const override;
    void accessiblePress() override { Q_EMIT clicked(); }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_checked = false;
};

// A value above a label (channel and group screens).
class PanelInfoCell : public QWidget, public PaintedAccessible {
    Q_OBJECT

public:
    PanelInfoCell(QString value, QString label, std::optional<QColor> valueColor = std::nullopt,
                  std::function<void()> onTap = {}, QWidget* parent = nullptr);
    QString value() const;
    QString label() const;
    void tap();

    PaintedAccessibleFace accessibleFace() const override {
        return {m_onTap ? QAccessible::Button : QAccessible::StaticText, value(), label(), bool(m_onTap)};
    }
    void accessiblePress() override { tap(); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* m_value;
    QLabel* m_label;
    std::function<void()> m_onTap;
};

// A 56 × 56 button face over its label.
class PanelActionButton : public QWidget, public PaintedAccessible {
    Q_OBJECT

public:
    struct Options {
        ProfileIcon icon = ProfileIcon::chat;
        std::optional<QString> assetPath;  // group
        QString label;
        std::function<void()> onTap;
        bool busy = false;       // user
        QColor color;            // user and group
        QList<QColor> gradient;  // group
        // A button that turns something on and off: whether it is on, and its name for a reader
        // (the label may say what a press does instead).
        std::optional<bool> on;
        QString toggleName;
    };

    static constexpr int kFace = 56;

    PanelActionButton(ProfileListStyle style, Options options, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    void setBusy(bool busy);
    void setColor(const QColor& color);
    bool isBusy() const { return m_options.busy && ProfileListLook::of(m_style).busyButtons; }
    QString label() const { return m_options.label; }
    // Runs the action unless the button is busy; true when it ran.
    bool tap();
    PanelSpinner* spinner() const { return m_spinner; }

    PaintedAccessibleFace accessibleFace() const override {
        PaintedAccessibleFace face{
            QAccessible::Button, m_options.label, {}, !isBusy() && bool(m_options.onTap)};
        if (m_options.on) {
            face.checked = m_options.on;
            if (!m_options.toggleName.isEmpty())
                face.name = m_options.toggleName;
        }
        return face;
    }
    void accessiblePress() override { tap(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyLook();
    QRect faceRect() const;

    ProfileListStyle m_style;
    Options m_options;
    QLabel* m_label;
    PanelSpinner* m_spinner = nullptr;
};

// One choice of an action sheet.
struct PanelActionSheetItem {
    QString label;
    bool destructive = false;
    std::function<void()> onTap;
    std::function<QWidget*()> trailing;  // channel and group rows only
};

// The content of a bottom action sheet: a card with an optional header (title, message) and
// one centred row per item, and a separate cancel card. The sheet paints nothing itself, so the
// two cards float over the backdrop. A row's tap runs its item's action only; the cancel card
// emits cancelled.
class PanelActionSheet : public QWidget {
    Q_OBJECT

public:
    PanelActionSheet(ProfileListStyle style, std::optional<QString> title, std::optional<QString> message,
                     QList<PanelActionSheetItem> items, QString cancelLabel, QWidget* parent = nullptr);

    bool hasHeader() const { return m_header != nullptr; }
    QWidget* header() const { return m_header; }
    // The item rows, in order.
    const QList<QWidget*>& itemRows() const { return m_rows; }
    QWidget* cancelRow() const { return m_cancel; }
    QStringList labels() const;
    // Runs the item's action, as a tap on its row.
    void tapItem(int index);
    void tapCancel();
    QColor labelColor(int index) const;

    // Shows the sheet in a ModalBottomSheet over `host`, sized to its content; the cancel card
    // closes it. Returns the bottom sheet (it deletes itself once closed).
    static class ModalBottomSheet* present(QWidget* host, PanelActionSheet* sheet);

Q_SIGNALS:
    void cancelled();

private:
    ProfileListStyle m_style;
    QList<PanelActionSheetItem> m_items;
    QWidget* m_header = nullptr;
    QList<QWidget*> m_rows;
    QWidget* m_cancel = nullptr;
};

// The one action sheet a screen shows at a time: presenting another closes the one open.
class PanelSheetSlot {
public:
    // Shows `sheet` over `anchor`'s window; without a window the sheet is deleted.
    void present(QWidget* anchor, PanelActionSheet* sheet);
    void close();
    PanelActionSheet* sheet() const { return m_sheet.data(); }

private:
    QPointer<PanelActionSheet> m_sheet;
    QPointer<class ModalBottomSheet> m_host;
};

// A read-only field of the remark editor: an icon on a small tile, a label and the value (at
// most two lines).
class EditContactReadonlyRow : public QWidget {
    Q_OBJECT

public:
    EditContactReadonlyRow(ProfileIcon icon, QString label, QString value, QWidget* parent = nullptr);
    QString label() const;
    QString value() const;

private:
    QLabel* m_label;
    QLabel* m_value;
};

}  // namespace zuvaro::app
