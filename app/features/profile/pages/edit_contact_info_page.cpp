/*
 * Shows a contact's nickname, username and ID read-only and lets the user edit the remark name.
 * The page saves nothing itself: it hands the outcome to whoever opened it. Done and the Return
 * key both go through `_finish`, which emits `finished` and then calls the closer with the result,
 * while the back arrow goes through `leave`, which calls the closer with no result. The counter
 * under the field follows each text change.
 */
#include "app/features/profile/pages/edit_contact_info_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_icons.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/shared/accessibility/accessible_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The card that holds the remark field.
class RemarkCard : public QWidget {
public:
    explicit RemarkCard(QWidget* parent) : QWidget(parent) {}

protected:
    // Without `NoPen`, the painter would also draw an outline around the rounded card. The colour
    // is looked up on each paint rather than stored.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::cardFor(this));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

}  // namespace

// Builds the bar, the read-only rows and the remark card from top to bottom. Only `close` is kept
// as a callback; the other arguments just fill the widgets, so later changes to the contact don't
// reach an open page.
EditContactInfoPage::EditContactInfoPage(QString nickname, std::optional<QString> username, QString userId,
                                         QString currentRemark, PageCloser close, QWidget* parent)
    : QWidget(parent), m_close(std::move(close)) {
    setObjectName(u"EditContactInfoPage"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(16);

    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 8, 8);
    m_back = new QToolButton(bar);
    // The button shows only an icon, so this gives screen readers a name for it.
    setAccessibleNameTexts(m_back, u"Back"_s, u"返回"_s, u"返回"_s);
    m_back->setObjectName(u"editContactBack"_s);
    m_back->setAutoRaise(true);
    m_back->setIconSize(QSize(24, 24));
    m_back->setIcon(QIcon(
        profileIconPixmap(ProfileIcon::back, AppColors::textPrimaryFor(this), 24, devicePixelRatioF())));
    connect(m_back, &QToolButton::clicked, this, [this] { leave(); });
    auto* title = new QLabel(pickText(u"Edit Contact Info"_s, u"编辑联系人信息"_s, u"編輯聯絡人資訊"_s), bar);
    title->setObjectName(u"editContactTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    m_done = new QToolButton(bar);
    m_done->setObjectName(u"editContactDone"_s);
    m_done->setAutoRaise(true);
    m_done->setText(pickText(u"Done"_s, u"完成"_s, u"完成"_s));
    m_done->setStyleSheet(u"QToolButton { color: %1; font-size: 16px; font-weight: 600; }"_s.arg(
        AppColors::primaryFor(this).name()));
    connect(m_done, &QToolButton::clicked, this, [this] { _finish(); });
    barRow->addWidget(m_back);
    barRow->addWidget(title, 1);
    barRow->addWidget(m_done);
    column->addWidget(bar);

    QList<QWidget*> rows;
    rows.append(new EditContactReadonlyRow(ProfileIcon::person, pickText(u"Nickname"_s, u"昵称"_s, u"暱稱"_s),
                                           nickname));
    // A missing username and one made only of blanks both end up empty here, and the row is then
    // left out. " bob " is shown as "bob".
    const QString trimmedUsername = username ? username->trimmed() : QString();
    if (!trimmedUsername.isEmpty())
        rows.append(new EditContactReadonlyRow(
            ProfileIcon::atSign, pickText(u"Username"_s, u"用户名"_s, u"使用者名稱"_s), trimmedUsername));
    rows.append(new EditContactReadonlyRow(ProfileIcon::tag, u"ID"_s, userId));
    // Keeps the row pointers in display order: nickname, username if there is one, ID. The
    // position of the ID row therefore depends on the username.
    m_rows = rows;
    column->addWidget(new PanelSection(ProfileListStyle::user, rows));

    // The page's column has no side margins, so this wrapper gives the card its 16 pixel inset.
    auto* cardRow = new QHBoxLayout;
    cardRow->setContentsMargins(16, 0, 16, 0);
    auto* card = new RemarkCard(this);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 14, 16, 14);
    cardColumn->setSpacing(10);
    auto* heading = new QHBoxLayout;
    auto* editIcon = new QLabel(card);
    editIcon->setPixmap(
        profileIconPixmap(ProfileIcon::edit, AppColors::primaryFor(this), 18, devicePixelRatioF()));
    heading->addWidget(editIcon);
    auto* headingText = new QLabel(pickText(u"Remark Name"_s, u"备注名"_s, u"備註名稱"_s), card);
    headingText->setObjectName(u"remarkHeading"_s);
    QFont headingFont = headingText->font();
    headingFont.setPixelSize(15);
    headingFont.setWeight(QFont::DemiBold);
    headingText->setFont(headingFont);
    heading->addWidget(headingText, 1);
    cardColumn->addLayout(heading);
    m_remark = new QLineEdit(card);
    m_remark->setObjectName(u"remarkField"_s);
    // The limit also applies to text set from code: a longer `currentRemark` is cut to
    // `kMaxRemarkLength`, and Done then returns the cut text.
    m_remark->setMaxLength(kMaxRemarkLength);
    m_remark->setText(currentRemark);
    m_remark->setPlaceholderText(pickText(u"Enter a remark name. Leave empty to show the nickname."_s,
                                          u"填写备注名，留空则显示昵称"_s,
                                          u"填寫備註名稱，留空則顯示暱稱"_s));
    // The placeholder disappears once the field has text; the accessible name keeps the hint
    // available.
    m_remark->setAccessibleName(m_remark->placeholderText());
    // Connected after `setText` on purpose or by need: `updateCounter` writes to `m_counter`,
    // which is created only further down. The call at the end of the constructor fills in the
    // first count.
    connect(m_remark, &QLineEdit::textChanged, this, [this] { updateCounter(); });
    connect(m_remark, &QLineEdit::returnPressed, this, [this] { _finish(); });
    cardColumn->addWidget(m_remark);
    m_counter = new QLabel(card);
    m_counter->setObjectName(u"remarkCounter"_s);
    m_counter->setAlignment(Qt::AlignRight);
    setProfileTextColor(m_counter, AppColors::textTertiaryFor(this));
    cardColumn->addWidget(m_counter);
    cardRow->addWidget(card);
    column->addLayout(cardRow);
    column->addStretch(1);
    updateCounter();
}

// Counts UTF-16 units, the same measure `setMaxLength` uses, so an emoji outside the basic plane
// counts as 2. Blanks at the ends count too, although `_finish` trims them: " ab " counts 4 and is
// returned as "ab".
void EditContactInfoPage::updateCounter() {
    m_counter->setText(u"%1/%2"_s.arg(m_remark->text().size()).arg(kMaxRemarkLength));
}

// A field with only blanks gives an empty remark, which is still a result and means the nickname
// should show. The signal goes out before the closer runs, and `m_close` is read after it, so a
// directly connected slot must not delete the page. An empty closer is allowed; then only the
// signal reports the result.
void EditContactInfoPage::_finish() {
    const EditContactInfoResult result{m_remark->text().trimmed()};
    Q_EMIT finished(result);
    if (m_close)
        m_close(QVariant::fromValue(result));
}

// Passes no value, which the opener can tell apart from an empty remark confirmed with Done. Edits
// are dropped and `finished` isn't emitted.
void EditContactInfoPage::leave() {
    if (m_close)
        m_close(std::nullopt);
}

void EditContactInfoPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::backgroundFor(this));
}

// Runs on every show, not just the first, so the user can type at once without clicking the field.
void EditContactInfoPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_remark->setFocus();
}

}  // namespace zuvaro::app

#include "moc_edit_contact_info_page.cpp"
