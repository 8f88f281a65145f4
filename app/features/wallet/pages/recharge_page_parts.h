/*
 * Declares the shared recharge helpers and defines three interactive pieces inline. The pieces
 * hold little state: a method row paints whatever setMethod last stored, while the tap filter and
 * the preview only forward a tap to a callback given at construction. Closing or reacting is
 * therefore the work of whoever supplies that callback. The row takes its icon from methodGlyph,
 * so a type maps to the same picture wherever that function is used.
 */
#pragma once

// The pieces the recharge screen is built from: its cards and captions, the method row of the
// selector and the picker, a click on a picture, and the full-screen preview.

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/features/wallet/models/wallet_records.h"
#include "app/features/wallet/utils/recharge_form.h"
#include "app/features/wallet/widgets/wallet_glyphs.h"
#include "app/shared/views/zoomable_picture_page.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

namespace zuvaro::app {

inline constexpr int kRechargeTileGap = 10;

// The whole number of an amount, rounded.
QString rechargeWhole(double amount);
QWidget* rechargeCard(QWidget* parent);
QLabel* rechargeCaption(const QString& text, QWidget* parent);
QPixmap rechargeGlyphPixmap(WalletGlyph glyph, const QColor& color, int size);
// The icon of a method's type.
WalletGlyph methodGlyph(const QString& type);
// The submit button: rounded, the primary colour, greyed while disabled.
QString rechargeButtonStyle(const QWidget* context);

// Turns a left-button release on another widget into a callback, without subclassing that widget.
// The filter is a child of its target, so it is destroyed with it and the creator need not keep a
// pointer.
class RechargeTapFilter : public QObject {
public:
    RechargeTapFilter(QWidget* target, std::function<void()> onTap)
        : QObject(target), m_onTap(std::move(onTap)) {
        target->installEventFilter(this);
        target->setCursor(Qt::PointingHandCursor);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (m_onTap) {
                m_onTap();
            }
            // The event is consumed even when the callback is empty, so the target's own release
            // handler does not run for the left button. Other buttons and events pass on as usual.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onTap;
};

// The method selector and a row of the picker: the type icon, the display name, the remark
// in one line (selector only) and the chevron or the check.
class RechargeMethodRow : public QPushButton {
public:
    enum class Form { selector, pickerRow };

    RechargeMethodRow(Form form, QWidget* parent) : QPushButton(parent), m_form(form) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(form == Form::selector ? 60 : 56);
    }

    // An empty method means nothing is chosen yet, and the row then shows the prompt text. The
    // checked flag has a visible effect only in the pickerRow form.
    void setMethod(const std::optional<RechargeMethod>& method, bool checked) {
        m_method = method;
        m_checked = checked;
        update();
    }

protected:
    // Replaces the whole button painting without calling the base class, so text or an icon set
    // through QPushButton would not appear.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = AppColors::primaryFor(this);
        const QRectF icon(8, (height() - 28) / 2.0, 28, 28);
        paintWalletGlyph(painter, icon, methodGlyph(m_method ? m_method->type : QString()), primary);
        const AppLanguage language = AppLocalizations::currentLanguage();
        const int left = int(icon.right()) + 12;
        // Text runs from 48 to 40 short of the right edge; the end glyph starts at 32 short,
        // leaving a gap of 8. A row 343 wide gives the text 255.
        const int right = width() - 40;
        QFont nameFont = font();
        nameFont.setPixelSize(15);
        nameFont.setWeight(QFont::Medium);
        const QString name = m_method ? localizedRechargeMethodName(*m_method, language)
                                      : pickText(QStringLiteral("Please Select"), QStringLiteral("请选择"),
                                                 QStringLiteral("請選擇"));
        const QString remark =
            m_form == Form::selector && m_method ? m_method->remark.value_or(QString()) : QString();
        painter.setFont(nameFont);
        painter.setPen(AppColors::textPrimaryFor(this));
        // A picker row gets here with an empty remark even if its method has one, so its name is
        // centred over the full height.
        if (remark.isEmpty()) {
            painter.drawText(QRect(left, 0, right - left, height()), Qt::AlignVCenter | Qt::AlignLeft, name);
        } else {
            // Both lines are placed around the middle: in the 60-high selector the name spans 9 to
            // 29 and the remark 31 to 49.
            painter.drawText(QRect(left, height() / 2 - 21, right - left, 20),
                             Qt::AlignBottom | Qt::AlignLeft, name);
            QFont small = font();
            small.setPixelSize(12);
            painter.setFont(small);
            painter.setPen(AppColors::textSecondaryFor(this));
            const QString line = QFontMetrics(small).elidedText(remark, Qt::ElideRight, right - left);
            painter.drawText(QRect(left, height() / 2 + 1, right - left, 18), Qt::AlignTop | Qt::AlignLeft,
                             line);
        }
        const QRectF end(width() - 32, (height() - 20) / 2.0, 20, 20);
        if (m_form == Form::selector) {
            paintWalletGlyph(painter, end, WalletGlyph::chevronRight, AppColors::textSecondaryFor(this));
        } else if (m_checked) {
            paintWalletGlyph(painter, end, WalletGlyph::checkCircleFilled, primary);
        }
    }

private:
    Form m_form;
    std::optional<RechargeMethod> m_method;
    bool m_checked = false;
};

// The full-screen preview: the picture over black at 87 %, closed by a tap anywhere.
class RechargePreview : public QWidget {
public:
    RechargePreview(const QString& url, std::function<void()> close, QWidget* parent = nullptr)
        : QWidget(parent), m_close(std::move(close)) {
        setObjectName(QStringLiteral("rechargePreview"));
        CachedImageOptions options;
        options.fit = BoxFit::contain;
        options.placeholder = {};
        m_picture = new ZoomablePicturePage(url, options, this);
        // The picture covers the whole preview, so its taps arrive through this signal; a release
        // that reaches the preview itself is handled in mouseReleaseEvent. Both run the same
        // callback, and the preview does not hide or delete itself.
        connect(m_picture, &ZoomablePicturePage::tapped, this, [this] {
            if (m_close) {
                m_close();
            }
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The alpha is truncated: 0.87 * 255 = 221.85 becomes 221.
        painter.fillRect(rect(), QColor(0, 0, 0, int(0.87 * 255)));
    }
    // No layout manages the picture, so it must be fitted here on each resize.
    void resizeEvent(QResizeEvent*) override { m_picture->setGeometry(rect()); }
    void mouseReleaseEvent(QMouseEvent*) override {
        if (m_close) {
            m_close();
        }
    }

private:
    ZoomablePicturePage* m_picture;
    std::function<void()> m_close;
};

}  // namespace zuvaro::app
