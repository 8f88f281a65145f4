// The action buttons, the action sheets and the read-only rows of the grouped-list family.
#include "app/features/profile/common/panel_views.h"

#include "app/features/profile/common/panel_views_p.h"
#include "app/shared/widgets/modal_bottom_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

using namespace panel_detail;

// ---- action button -----------------------------------------------------------------------

PanelActionButton::PanelActionButton(ProfileListStyle style, Options options, QWidget* parent)
    : QWidget(parent), m_style(style), m_options(std::move(options)) {
    setCursor(Qt::PointingHandCursor);
    const bool user = style == ProfileListStyle::user;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The face is painted by paintEvent() and is not a child widget, so the layout has to keep its
    // height free. Without this spacing the label would slide up under the face.
    column->addSpacing(kFace + (user ? 6 : 8));
    m_label = panelLabel(m_options.label, user ? 12 : 13, user ? QFont::Normal : QFont::DemiBold, this);
    m_label->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_label);
    // Only styles whose look asks for busy buttons get a spinner, which is why applyLook() and
    // paintEvent() test the pointer before using it.
    if (ProfileListLook::of(style).busyButtons) {
        m_spinner = new PanelSpinner(24, 2, m_options.color, this);
        m_spinner->setVisible(false);
    }
    // Comes last because it colours the label and places the spinner, so both must be built by
    // now.
    applyLook();
}

QSize PanelActionButton::minimumSizeHint() const {
    // The face and the whole label: buttons spread evenly give the one with a longer label
    // ("Announcements") the room it needs.
    const QSize laidOut = QWidget::minimumSizeHint();
    // The extra 8 leaves at least 4 pixels on either side of the face, even under a very short
    // label. The height is the layout's own, which already counts the space kept for the face.
    return {qMax(kFace + 8, laidOut.width()), laidOut.height()};
}

void PanelActionButton::setBusy(bool busy) {
    m_options.busy = busy;
    applyLook();
}

// How far the colour reaches depends on the style: the user style uses it for the face tint, icon
// and label, the group style for the icon only, and the channel style for neither icon nor label.
// A spinner, where there is one, takes it in any style.
void PanelActionButton::setColor(const QColor& color) {
    m_options.color = color;
    applyLook();
}

// Returns whether the action ran. A busy button refuses, so a second tap cannot start the same
// work again.
bool PanelActionButton::tap() {
    if (isBusy() || !m_options.onTap)
        return false;
    m_options.onTap();
    return true;
}

// Centred across the width but fixed to the top edge, matching the space the constructor reserved.
// A button 8 pixels wider than the face gets its face at x = 4.
QRect PanelActionButton::faceRect() const {
    return QRect((width() - kFace) / 2, 0, kFace, kFace);
}

// Brings the label and spinner in line with the options and the theme. Anything that changes
// m_options or the palette has to end here, since the label keeps the last colour it was given.
void PanelActionButton::applyLook() {
    const bool dark = isDark(this);
    QColor labelColor;
    switch (m_style) {
        case ProfileListStyle::user:
            labelColor = m_options.color;
            break;
        case ProfileListStyle::channel:
            labelColor = dark ? QColor(255, 255, 255, qRound(255 * 0.78)) : QColor::fromRgba(0xFF252932);
            break;
        case ProfileListStyle::group:
            labelColor = dark ? QColor::fromRgba(0xFFC3CAD4) : groupProfileInkFor(this);
            break;
    }
    setLabelColor(m_label, labelColor);
    if (m_spinner) {
        m_spinner->setColor(m_options.color);
        // Half of the leftover space on each axis, 24 being the spinner's size. The width may
        // still change after this, so paintEvent() places it again.
        m_spinner->move((width() - 24) / 2, (kFace - 24) / 2);
        m_spinner->setVisible(isBusy());
    }
    // Face and icon are drawn straight from m_options, so they change only with a repaint.
    update();
}

// The label's colour was worked out for a light or dark theme and does not follow a switch by
// itself, so it is worked out again here.
void PanelActionButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange)
        applyLook();
    QWidget::changeEvent(event);
}

void PanelActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = faceRect();
    const bool dark = isDark(this);
    // Follows the face after a resize, which does not go through applyLook().
    if (m_spinner)
        m_spinner->move(int(face.center().x()) - 12, int(face.center().y()) - 12);
    switch (m_style) {
        case ProfileListStyle::user: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::withOpacity(m_options.color, 0.16));
            painter.drawEllipse(face);
            // The icon is left out while busy because a spinner would sit on the same spot. The
            // other two styles draw their icon whether busy or not.
            if (!isBusy()) {
                const QPixmap icon =
                    profileIconPixmap(m_options.icon, m_options.color, 26, devicePixelRatioF());
                painter.drawPixmap(face.center() - QPointF(13, 13), icon);
            }
            break;
        }
        case ProfileListStyle::channel: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(dark ? QColor::fromRgba(0xFF24272C) : QColor::fromRgba(0xFFE9EAEE));
            painter.drawRoundedRect(face, 16, 16);
            const QColor ink = dark ? QColor(Qt::white) : QColor::fromRgba(0xFF252932);
            painter.drawPixmap(face.center() - QPointF(12, 12),
                               profileIconPixmap(m_options.icon, ink, 24, devicePixelRatioF()));
            break;
        }
        case ProfileListStyle::group: {
            QLinearGradient gradient(face.topLeft(), face.bottomRight());
            const QList<QColor>& colors = m_options.gradient;
            // Spreads the colours evenly from corner to corner: three colours land at 0, 0.5 and
            // 1. A single colour goes to 0, as the general formula would divide by zero.
            for (int i = 0; i < colors.size(); ++i)
                gradient.setColorAt(colors.size() == 1 ? 0.0 : qreal(i) / (colors.size() - 1), colors.at(i));
            painter.setBrush(colors.isEmpty() ? QBrush(AppColors::cardFor(this)) : QBrush(gradient));
            painter.setPen(dark ? QPen(QColor::fromRgba(0xFF2C333D), 1) : Qt::NoPen);
            // The half-pixel inset keeps the 1-pixel border wholly inside the face, since a pen is
            // centred on the path it follows.
            painter.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
            QPixmap icon;
            // An asset path wins over the built-in icon. If no pixmap comes out, the face is drawn
            // without one.
            if (m_options.assetPath)
                icon = GroupProfileAssetIcon::render(*m_options.assetPath, 24, m_options.color,
                                                     devicePixelRatioF());
            else
                icon = profileIconPixmap(m_options.icon, m_options.color, 24, devicePixelRatioF());
            if (!icon.isNull())
                painter.drawPixmap(face.center() - QPointF(12, 12), icon);
            break;
        }
    }
}

// Acts on release, so a press dragged off the button does nothing. The whole widget counts, label
// included, not just the face.
void PanelActionButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

// ---- action sheet ------------------------------------------------------------------------

PanelActionSheet::PanelActionSheet(ProfileListStyle style, std::optional<QString> title,
                                   std::optional<QString> message, QList<PanelActionSheetItem> items,
                                   QString cancelLabel, QWidget* parent)
    : QWidget(parent), m_style(style), m_items(std::move(items)) {
    const ProfileListLook look = ProfileListLook::of(style);
    // Lets the gaps around and between the two cards show what lies behind the sheet.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    const QColor accent = look.sheetInk ? groupProfileInkFor(this) : AppColors::linkFor(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 0, 8, 8);
    outer->setSpacing(8);

    auto* main = new PanelSheetCard(this);
    auto* mainColumn = new QVBoxLayout(main);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(0);
    // Tests whether a text was given, not whether it has content: an empty title still produces a
    // header and its divider.
    if (title || message) {
        m_header = new QWidget(main);
        auto* headerColumn = new QVBoxLayout(m_header);
        headerColumn->setContentsMargins(16, 14, 16, 14);
        headerColumn->setSpacing(4);
        if (title) {
            QLabel* titleLabel = panelLabel(*title, 13, QFont::DemiBold, m_header);
            titleLabel->setObjectName(u"sheetTitle"_s);
            titleLabel->setAlignment(Qt::AlignCenter);
            titleLabel->setWordWrap(true);
            setLabelColor(titleLabel, Qt::gray);
            headerColumn->addWidget(titleLabel);
        }
        if (message) {
            QLabel* messageLabel = panelLabel(*message, 13, QFont::Normal, m_header);
            messageLabel->setObjectName(u"sheetMessage"_s);
            messageLabel->setAlignment(Qt::AlignCenter);
            messageLabel->setWordWrap(true);
            setLabelColor(messageLabel, Qt::gray);
            headerColumn->addWidget(messageLabel);
        }
        mainColumn->addWidget(m_header);
        mainColumn->addWidget(new PanelDividerLine(QColor(), 1, main));
    }
    // Each row remembers its index rather than its item, so m_items and m_rows must keep the same
    // order and length for tapItem() and labelColor().
    for (int i = 0; i < m_items.size(); ++i) {
        const PanelActionSheetItem& item = m_items.at(i);
        auto* row = new PanelSheetRow([this, i] { tapItem(i); }, main);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(16, 0, 16, 0);
        rowLayout->addStretch(1);
        QLabel* label = panelLabel(item.label, 20, QFont::Normal, row);
        // labelColor() finds the label by this name, as the row may also hold a trailing widget.
        label->setObjectName(u"sheetItemLabel"_s);
        setLabelColor(label, item.destructive ? profileRed() : accent);
        rowLayout->addWidget(label);
        // The item supplies a function that builds the widget. It may return null, and then no gap
        // is added either, so the label stays centred.
        if (look.sheetTrailing && item.trailing) {
            if (QWidget* trailing = item.trailing()) {
                rowLayout->addSpacing(8);
                rowLayout->addWidget(trailing);
            }
        }
        rowLayout->addStretch(1);
        m_rows.append(row);
        mainColumn->addWidget(row);
        // Dividers go only between rows: three items get two lines.
        if (i + 1 < m_items.size())
            mainColumn->addWidget(new PanelDividerLine(QColor(), 1, main));
    }
    outer->addWidget(main);

    // Cancel has a card of its own and is kept out of m_rows, so it never shifts the item indexes.
    auto* cancelCard = new PanelSheetCard(this);
    auto* cancelColumn = new QVBoxLayout(cancelCard);
    cancelColumn->setContentsMargins(0, 0, 0, 0);
    auto* cancel = new PanelSheetRow([this] { tapCancel(); }, cancelCard);
    auto* cancelLayout = new QHBoxLayout(cancel);
    QLabel* cancelText = panelLabel(cancelLabel, 20, QFont::DemiBold, cancel);
    cancelText->setObjectName(u"sheetCancelLabel"_s);
    cancelText->setAlignment(Qt::AlignCenter);
    setLabelColor(cancelText, accent);
    cancelLayout->addWidget(cancelText);
    cancelColumn->addWidget(cancel);
    m_cancel = cancel;
    outer->addWidget(cancelCard);
}

QStringList PanelActionSheet::labels() const {
    QStringList labels;
    for (const PanelActionSheetItem& item : m_items)
        labels.append(item.label);
    return labels;
}

// Runs the item's action and nothing more. The sheet is not dismissed here, so an action that
// should close it has to do so itself.
void PanelActionSheet::tapItem(int index) {
    if (index < 0 || index >= m_items.size())
        return;
    // A copy: the action may close the sheet and so delete this view.
    const std::function<void()> action = m_items.at(index).onTap;
    if (action)
        action();
}

// Only announces the tap; present() connects the signal to the dismissal.
void PanelActionSheet::tapCancel() {
    Q_EMIT cancelled();
}

// Reads the colour back from the label's palette. An index out of range gives an invalid colour.
QColor PanelActionSheet::labelColor(int index) const {
    if (index < 0 || index >= m_rows.size())
        return {};
    const auto* label = m_rows.at(index)->findChild<QLabel*>(u"sheetItemLabel"_s);
    return label ? label->palette().color(QPalette::WindowText) : QColor();
}

ModalBottomSheet* PanelActionSheet::present(QWidget* host, PanelActionSheet* sheet) {
    auto* bottomSheet = new ModalBottomSheet(host, sheet);
    // Becomes null once the bottom sheet is deleted, so a late cancel does not reach a dead
    // object.
    QPointer<ModalBottomSheet> guard(bottomSheet);
    connect(sheet, &PanelActionSheet::cancelled, bottomSheet, [guard] {
        if (guard)
            guard->dismiss();
    });
    bottomSheet->open();
    return bottomSheet;
}

// Shows one sheet at a time, closing the previous one first. The slot takes over the sheet in
// every case: with no anchor there is no window to show it in, and it is deleted, so the caller
// must not rely on its pointer afterwards.
void PanelSheetSlot::present(QWidget* anchor, PanelActionSheet* sheet) {
    close();
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (!window) {
        delete sheet;
        return;
    }
    // Set after close(), which clears both pointers.
    m_sheet = sheet;
    m_host = PanelActionSheet::present(window, sheet);
}

// Forgets both pointers along with the dismissal, so calling it again does nothing.
void PanelSheetSlot::close() {
    if (m_host)
        m_host->dismiss();
    m_host = nullptr;
    m_sheet = nullptr;
}

// ---- read-only row -----------------------------------------------------------------------

EditContactReadonlyRow::EditContactReadonlyRow(ProfileIcon icon, QString label, QString value,
                                               QWidget* parent)
    : QWidget(parent) {
    const bool dark = isDark(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto* tile = new QLabel(this);
    tile->setFixedSize(32, 32);
    tile->setAlignment(Qt::AlignCenter);
    // Sized in device pixels to stay sharp: at a ratio of 2 the pixmap is 64 by 64, while the
    // drawing below still uses 32 by 32 coordinates.
    QPixmap face(32 * devicePixelRatioF(), 32 * devicePixelRatioF());
    face.setDevicePixelRatio(devicePixelRatioF());
    face.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter painter(&face);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? AppColors::primaryWithOpacity(this, 0.18) : QColor::fromRgba(0xFFF0F3FF));
        painter.drawRoundedRect(QRectF(0, 0, 32, 32), 8, 8);
        // An offset of 7 centres the 18-pixel icon in the 32-pixel tile.
        painter.drawPixmap(QPointF(7, 7),
                           profileIconPixmap(icon, AppColors::primaryFor(this), 18, devicePixelRatioF()));
    }
    tile->setPixmap(face);
    // Keeps the tile level with the label when the value wraps to a second line.
    row->addWidget(tile, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(5);
    m_label = panelLabel(label, 12, QFont::Normal, this);
    setLabelColor(m_label, AppColors::textTertiaryFor(this));
    m_value = panelLabel(value, 16, QFont::Medium, this);
    m_value->setWordWrap(true);
    // Room for two lines at 1.35 times the font height: a height of 20 gives 54 pixels. Longer
    // text is cut off there instead of stretching the row.
    m_value->setMaximumHeight(qCeil(QFontMetricsF(m_value->font()).height() * 1.35 * 2));
    setLabelColor(m_value, dark ? QColor(Qt::white) : QColor::fromRgba(0xFF111827));
    column->addWidget(m_label);
    column->addWidget(m_value);
    row->addLayout(column, 1);
}

QString EditContactReadonlyRow::label() const {
    return m_label->text();
}

// Gives the whole text, including any part the height limit hides.
QString EditContactReadonlyRow::value() const {
    return m_value->text();
}

}  // namespace zuvaro::app
