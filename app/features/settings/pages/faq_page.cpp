/*
 * Builds the help page: questions and answers grouped in category cards, a search field that
 * narrows them, and bottom sheets that show one answer or the ways to reach support. The texts are
 * compiled in for three languages, while the support link and QQ number are read from the system
 * settings. Search text, language, settings and theme changes all end in rebuild(), which throws
 * the list away and makes it anew from m_query and the current language. Sheets are opened on the
 * window instead of the page, so the page keeps a guarded pointer to the latest one and dismisses
 * it when destroyed.
 */
#include "app/features/settings/pages/faq_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/features/home/widgets/notifier_watch.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/haptics.h"
#include "app/shared/views/link_utils.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// One text in the three languages of the app. The member order matters, because the rows below
// fill it by position: English, simplified, then traditional Chinese.
struct FaqText {
    QString en;
    QString zhCN;
    QString zhTW;
    QString in(AppLanguage language) const { return pickText(language, en, zhCN, zhTW); }
};

// One question with its answer. `category` counts from 1 and picks the card in buildCategories(),
// so 1 is the first category there and 2 the second.
struct FaqRow {
    int category;
    FaqText question;
    FaqText answer;
};

// The questions and answers in the three languages, in their order.
const QList<FaqRow>& faqRows() {
    // Built on the first call and kept for the life of the program, which is why a reference can
    // be returned. Rows of one category appear on its card in the order they have here.
    static const QList<FaqRow> rows{
        {1,
         {u"What should I do if I cannot log in?"_s, u"登录不了怎么办？"_s, u"登入不了怎麼辦？"_s},
         {u"Check that your network, username, password, and verification code are correct. If the account is restricted or the code cannot be received repeatedly, contact support and provide your registered account or phone number."_s,
          u"先确认网络、账号、密码和验证码是否正确。如果提示账号受限，或多次收不到验证码，请联系客服并提供注册账号或手机号。"_s,
          u"先確認網路、帳號、密碼和驗證碼是否正確。如果提示帳號受限，或多次收不到驗證碼，請聯絡客服並提供註冊帳號或手機號。"_s}},
        {1,
         {u"What should I do if I cannot receive the SMS code?"_s, u"收不到短信验证码怎么办？"_s,
          u"收不到簡訊驗證碼怎麼辦？"_s},
         {u"Confirm that the phone number is correct, avoid requesting codes too frequently, and check whether SMS messages are blocked by the carrier or phone security app. If it still fails, contact support."_s,
          u"请确认手机号正确，不要频繁重复获取，并检查运营商或手机安全软件是否拦截短信。仍无法收到时，请联系客服处理。"_s,
          u"請確認手機號正確，不要頻繁重複獲取，並檢查電信商或手機安全軟體是否攔截簡訊。仍無法收到時，請聯絡客服處理。"_s}},
        {1,
         {u"How do I delete my account?"_s, u"如何注销账号？"_s, u"如何註銷帳號？"_s},
         {u"Open Settings, go to Account & Security, and submit an account deletion request. After deletion, account data cannot be recovered. Contact support first if you only need help recovering access."_s,
          u"进入“设置”里的账号安全相关入口提交注销申请。注销后资料不可恢复；如果只是无法登录，建议先联系客服协助找回。"_s,
          u"進入「設定」裡的帳號安全相關入口提交註銷申請。註銷後資料不可恢復；如果只是無法登入，建議先聯絡客服協助找回。"_s}},
        {2,
         {u"What should I do if messages fail to send?"_s, u"消息发不出去怎么办？"_s,
          u"消息發不出去怎麼辦？"_s},
         {u"Check the network connection and try refreshing the chat list. If only one conversation fails, confirm whether the other party, group, or channel is still available. Contact support if the problem continues."_s,
          u"先检查网络并刷新聊天列表。如果只有某个会话异常，请确认对方、群组或频道状态是否正常；问题持续时请联系客服。"_s,
          u"先檢查網路並刷新聊天列表。如果只有某個會話異常，請確認對方、群組或頻道狀態是否正常；問題持續時請聯絡客服。"_s}},
        {2,
         {u"What should I do about payment, wallet, or withdrawal issues?"_s,
          u"支付、钱包或提现异常怎么办？"_s, u"支付、錢包或提現異常怎麼辦？"_s},
         {u"Do not repeat the same payment or withdrawal many times. Keep the order number, amount, time, and screenshot, then contact support so we can verify the transaction status."_s,
          u"请不要连续重复提交同一笔支付或提现。保留订单号、金额、时间和截图后联系客服，我们会核对交易状态。"_s,
          u"請不要連續重複提交同一筆支付或提現。保留訂單號、金額、時間和截圖後聯絡客服，我們會核對交易狀態。"_s}},
    };
    return rows;
}

// Shared by the support card, the contact sheet and the floating bar, so the three places word it
// alike.
QString notConfiguredText(AppLanguage language) {
    return pickText(language, u"Support information is not configured yet."_s, u"客服信息暂未配置"_s,
                    u"客服資訊暫未配置"_s);
}

// The ways to reach support, as they stood when read. An empty string means that way is not
// offered.
struct SupportChannels {
    QString online;
    QString qq;
    // One filled channel is enough. The strings are not trimmed here, so a value of spaces counts
    // as configured; openOnlineService() and copyQQAndHint() trim it later and then show the
    // not-configured bar.
    bool configured() const { return !online.isEmpty() || !qq.isEmpty(); }
};

// Takes a fresh reading on each call instead of keeping one. The page's settings watch rebuilds
// the support card when the settings change, while an open contact sheet keeps the values it was
// made with.
SupportChannels supportChannels(ProviderContainer& container) {
    const SystemSettingsState& state = container.read(systemSettingsProvider).state();
    // Without settings both channels stay empty, which the callers treat just like settings that
    // name no channel.
    if (!state.settings)
        return {};
    return {state.settings->onlineSupportUrl(), state.settings->qqSupportNumber()};
}

void showFloatingBar(QWidget* context, const QString& text) {
    PlainSnackBar::Options options;
    options.cornerRadius = 10;
    options.behavior = PlainSnackBar::Behavior::floating;
    PlainSnackBar::show(context, text, options);
}

// A row that takes a tap.
class TapArea : public QWidget {
public:
    using QWidget::QWidget;
    // Runs on a completed tap; while it is empty, taps do nothing.
    std::function<void()> onTap;

protected:
    // The tap counts on release and only inside the row, so pressing and then sliding off before
    // letting go cancels it. The labels and glyphs within a row do not handle the mouse
    // themselves, so releases on them arrive here too.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
};

// A rounded card in the theme's card colour.
class FaqCard : public QWidget {
public:
    // The brightness is fixed for the life of the card. After a theme change the card is not
    // recoloured but replaced, as part of the new list rebuild() makes.
    FaqCard(bool dark, QWidget* parent) : QWidget(parent), m_dark(dark) {}

protected:
    // Only the rounded shape is filled, so the page behind shows through at the corners.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::cardFor(m_dark ? Brightness::dark : Brightness::light));
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
    }

private:
    bool m_dark;
};

// HexArgb writes the colour as #AARRGGBB, which keeps its opacity; the default name() would drop
// it.
QString linkButtonStyle(const QColor& color) {
    return u"QPushButton { color: %1; border: none; background: transparent; font-size: 14px; font-weight: "
           u"600; "
           "padding: 6px 8px; }"_s.arg(color.name(QColor::HexArgb));
}

// The card of one category: the tinted icon, the title, the count, then a row per question.
QWidget* categoryCard(const FAQCategory& category, AppLanguage language, bool dark,
                      const std::function<void(const FAQItem&)>& onItem, QWidget* parent) {
    const Brightness brightness = dark ? Brightness::dark : Brightness::light;
    auto* card = new FaqCard(dark, parent);
    card->setObjectName(u"faqCategoryCard"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 14, 16, 12);
    header->setSpacing(12);
    // fromRgba reads the top byte as opacity: 0xFF007AFF gives a fully opaque colour. An accent
    // written without that byte would come out transparent.
    const QColor accent = QColor::fromRgba(category.accent);
    auto* icon = new PageGlyphView(category.icon, accent, 36, card);
    icon->setObjectName(u"faqCategoryIcon"_s);
    // The same accent serves twice: in full for the glyph and at a tenth of its opacity for the
    // square behind it.
    icon->setFill(AppColors::withOpacity(accent, 0.1), 10);
    icon->setGlyphScale(0.6);
    header->addWidget(icon);
    auto* title = settingsColorLabel(category.title, 16, AppColors::textPrimaryFor(brightness), card, true);
    title->setObjectName(u"faqCategoryTitle"_s);
    // The title takes all the spare width, which pushes the count to the right edge.
    header->addWidget(title, 1);
    // Counts the items handed in, so during a search it is the number of matches: the first card
    // goes from 3 to 1 when a single question fits.
    auto* count = settingsColorLabel(QString::number(category.items.size()) +
                                         pickText(language, u" questions"_s, u" 个问题"_s, u" 個問題"_s),
                                     13, AppColors::textSecondaryFor(brightness), card);
    count->setObjectName(u"faqCategoryCount"_s);
    header->addWidget(count);
    column->addLayout(header);
    // A divider comes before each row, the first included, so it also parts the header from the
    // questions and none is left hanging below the last row.
    for (const FAQItem& item : category.items) {
        column->addWidget(new SettingsDivider(card));
        auto* row = new TapArea(card);
        row->setObjectName(u"faqQuestionRow"_s);
        row->setCursor(Qt::PointingHandCursor);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 12, 12, 12);
        auto* question = settingsWrappedLabel(item.question, 15, AppColors::textPrimaryFor(brightness), row);
        question->setObjectName(u"faqQuestion"_s);
        line->addWidget(question, 1);
        line->addWidget(
            new PageGlyphView(PageGlyph::chevron, AppColors::textTertiaryFor(brightness), 18, row));
        // Callback and item are captured by copy, since the category list they come from is a
        // local of rebuild() and is gone by the time of a tap.
        row->onTap = [onItem, item] { onItem(item); };
        column->addWidget(row);
    }
    return card;
}

}  // namespace

// The widgets are owned by their Qt parents and the raw pointers only give access to them. The two
// watches are owned here and end with the page.
struct FAQPage::Ui {
    std::unique_ptr<NotifierWatch<LanguageNotifier>> language;
    std::unique_ptr<NotifierWatch<SystemSettingsNotifier>> settings;
    SettingsScreenFrame* frame = nullptr;
    QWidget* searchBox = nullptr;
    PageGlyphView* searchIcon = nullptr;
    QLineEdit* search = nullptr;
    QToolButton* clear = nullptr;
    QScrollArea* scroll = nullptr;
    // Null in the desktop side panel, so each use has to check it first.
    QToolButton* fab = nullptr;
    // Clears itself when the sheet is destroyed, so a closed sheet leaves no dangling pointer.
    QPointer<ModalBottomSheet> sheet;
};

// Gives all categories in one language. The position in this list is what FaqRow::category refers
// to, so reordering or inserting a category means renumbering the rows as well.
QList<FAQCategory> FAQPage::buildCategories(AppLanguage language) {
    QList<FAQCategory> categories{
        {pickText(language, u"Account & Login"_s, u"账号与登录"_s, u"帳號與登入"_s),
         PageGlyph::padlock,
         0xFF007AFF,
         {}},
        {pickText(language, u"Messages & Payments"_s, u"消息与支付"_s, u"消息與支付"_s),
         PageGlyph::supportAgent,
         0xFFFF9500,
         {}},
    };
    // Category numbers start at 1 and list indexes at 0: a row with category 2 goes to index 1,
    // the messages and payments card. With the present rows the cards get 3 and 2 items. The index
    // is not checked, so a row may only use a number that has an entry above.
    for (const FaqRow& row : faqRows())
        categories[row.category - 1].items.append({row.question.in(language), row.answer.in(language)});
    return categories;
}

// Keeps the items whose question or answer contains the query, ignoring case and looking only at
// the texts of the given language. In English, "SMS" leaves one card with one item, the question
// about the SMS code. Spaces in the query are matched as typed.
QList<FAQCategory> FAQPage::filteredCategories(AppLanguage language, const QString& query) {
    QList<FAQCategory> categories = buildCategories(language);
    if (query.isEmpty())
        return categories;
    const QString needle = query.toLower();
    QList<FAQCategory> kept;
    for (const FAQCategory& category : categories) {
        // The copy carries over title, icon and accent; only its items are replaced by the
        // matching ones.
        FAQCategory narrowed = category;
        narrowed.items.clear();
        for (const FAQItem& item : category.items) {
            if (item.question.toLower().contains(needle) || item.answer.toLower().contains(needle))
                narrowed.items.append(item);
        }
        // A category without a match is left out, so an empty result means nothing matched at all,
        // and rebuild() then shows the empty state.
        if (!narrowed.items.isEmpty())
            kept.append(narrowed);
    }
    return kept;
}

// Creates the widgets that live as long as the page, then the watches, and last the first list.
// Texts and theme colours are mostly left to rebuild(), so that the first showing and later
// changes take the same path.
FAQPage::FAQPage(ProviderContainer& container, bool inDesktopPanel, QWidget* parent)
    : QWidget(parent), m_container(container), m_desktopPanel(inDesktopPanel), ui_(std::make_unique<Ui>()) {
    setObjectName(u"FAQPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    body->setObjectName(u"faqBody"_s);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 12, 0, 0);
    bodyColumn->setSpacing(12);
    auto* field = new QWidget(body);
    // The style sheet in applyThemeColours() selects the box by this name; renaming one without
    // the other loses the background.
    field->setObjectName(u"faqSearchBox"_s);
    // Makes the widget paint the background its style sheet gives it.
    field->setAttribute(Qt::WA_StyledBackground);
    ui_->searchBox = field;
    auto* fieldLine = new QHBoxLayout(field);
    fieldLine->setContentsMargins(12, 4, 6, 4);
    fieldLine->setSpacing(8);
    ui_->searchIcon = new PageGlyphView(PageGlyph::search, AppColors::textTertiaryFor(this), 20, field);
    fieldLine->addWidget(ui_->searchIcon);
    ui_->search = new QLineEdit(field);
    ui_->search->setObjectName(u"faqSearchField"_s);
    ui_->search->setFrame(false);
    // No padding of the application's fields: the box around it gives the room.
    ui_->search->setStyleSheet(
        u"QLineEdit { background: transparent; border: none; padding: 0px; font-size: 15px; }"_s);
    ui_->search->setMinimumHeight(36);
    fieldLine->addWidget(ui_->search, 1);
    ui_->clear = new QToolButton(field);
    setAccessibleNameTexts(ui_->clear, u"Clear"_s, u"清除"_s, u"清除"_s);
    ui_->clear->setObjectName(u"faqSearchClear"_s);
    ui_->clear->setAutoRaise(true);
    ui_->clear->setCursor(Qt::PointingHandCursor);
    ui_->clear->setIconSize(QSize(20, 20));
    ui_->clear->hide();
    fieldLine->addWidget(ui_->clear);
    // Clearing emits textChanged, so the handler below resets m_query and rebuilds the list;
    // nothing more is needed here.
    connect(ui_->clear, &QToolButton::clicked, this, [this] { ui_->search->clear(); });
    // The text is stored as well as applied, so a rebuild for another reason, such as a new
    // language, keeps the current filter.
    connect(ui_->search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_query = text;
        rebuild();
    });
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(16, 0, 16, 0);
    fieldRow->addWidget(field);
    bodyColumn->addLayout(fieldRow);
    ui_->scroll = settingsScrollArea(u"faqList"_s);
    ui_->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bodyColumn->addWidget(ui_->scroll, 1);
    SettingsScreenFrame::Options options;
    options.inDesktopPanel = inDesktopPanel;
    ui_->frame = new SettingsScreenFrame(options, body, this);
    // The container may hold no router, and then the back arrow does nothing.
    connect(ui_->frame, &SettingsScreenFrame::backRequested, this, [this] {
        if (m_container.exists(appRouterProvider))
            m_container.read(appRouterProvider).pop();
    });
    layout->addWidget(ui_->frame);
    // In the side panel there is no floating button; support is reached through the card above the
    // list or the button of the empty state.
    if (!inDesktopPanel) {
        ui_->fab = new QToolButton(this);
        ui_->fab->setObjectName(u"faqSupportButton"_s);
        ui_->fab->setCursor(Qt::PointingHandCursor);
        ui_->fab->setFixedSize(56, 56);
        ui_->fab->setIconSize(QSize(26, 26));
        connect(ui_->fab, &QToolButton::clicked, this, &FAQPage::contactSupport);
    }
    // rebuild() reads the language through this watch, so it has to exist before the first
    // rebuild() below and before anything changes the search text, whose handler rebuilds too.
    ui_->language = std::make_unique<NotifierWatch<LanguageNotifier>>(container, languageProvider, this,
                                                                      [this] { rebuild(); });
    ui_->settings = std::make_unique<NotifierWatch<SystemSettingsNotifier>>(container, systemSettingsProvider,
                                                                            this, [this] { rebuild(); });
    rebuild();
}

// One theme change can bring several of these events. Comparing with the brightness last built for
// lets the first one rebuild and the rest pass. It also ends any recursion, because rebuild()
// stores the new brightness before it sets style sheets.
bool FAQPage::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A theme change reaches the page as a new application palette and style sheet; the
    // colours below and in the list were read from the theme they were built in.
    if ((event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange ||
         event->type() == QEvent::StyleChange) &&
        m_builtDark != (AppColors::brightnessOf(this) == Brightness::dark))
        rebuild();
    return handled;
}

// Recolours the widgets that survive a rebuild: search box, its icon, the clear button and the
// floating button. Cards and rows need no such step, as they get their colours when they are
// created.
void FAQPage::applyThemeColours() {
    const Brightness brightness = AppColors::brightnessOf(this);
    ui_->searchBox->setStyleSheet(u"#faqSearchBox { background: %1; border-radius: 12px; }"_s.arg(
        AppColors::inputBackgroundFor(brightness).name(QColor::HexArgb)));
    ui_->searchIcon->setColor(AppColors::textTertiaryFor(brightness));
    {
        // Painted at 40 px for a 20 px icon, so a display scaled to 200% still has one drawn pixel
        // for each pixel shown. The support button below does likewise with 56 px for 26.
        QPixmap pixmap(40, 40);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintPageGlyph(painter, PageGlyph::clear, QRectF(0, 0, 40, 40),
                       AppColors::textTertiaryFor(brightness));
        // Painting ends before the icon takes the pixmap, so it receives the finished drawing.
        painter.end();
        ui_->clear->setIcon(QIcon(pixmap));
    }
    if (ui_->fab) {
        QPixmap pixmap(56, 56);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintPageGlyph(painter, PageGlyph::headset, QRectF(0, 0, 56, 56),
                       AppColors::onPrimaryFor(brightness));
        painter.end();
        ui_->fab->setIcon(QIcon(pixmap));
        ui_->fab->setStyleSheet(u"QToolButton { background: %1; border: none; border-radius: 16px; }"_s.arg(
            AppColors::primaryFor(brightness).name(QColor::HexArgb)));
    }
}

// A sheet belongs to the window and would otherwise stay up after the page is gone. The pointer is
// already null if the sheet was destroyed earlier.
FAQPage::~FAQPage() {
    if (ui_->sheet)
        ui_->sheet->dismiss();
}

QLineEdit* FAQPage::searchField() const {
    return ui_->search;
}

// Null in the desktop side panel.
QToolButton* FAQPage::floatingButton() const {
    return ui_->fab;
}

// A dismissed sheet can still exist for a while, so both checks are needed: null is returned from
// the dismissal on, not only once the object is destroyed.
ModalBottomSheet* FAQPage::openSheet() const {
    return ui_->sheet && !ui_->sheet->isDismissed() ? ui_->sheet.data() : nullptr;
}

void FAQPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFloatingButton();
}

// The button floats over the page outside its layout, so it has to be moved by hand on each
// resize. On a page of 400 by 800 it lands at 400 - 56 - 16 = 328 and 800 - 56 - 16 = 728. Raising
// it keeps it above the frame that fills the page.
void FAQPage::placeFloatingButton() {
    if (!ui_->fab)
        return;
    ui_->fab->move(width() - ui_->fab->width() - 16, height() - ui_->fab->height() - 16);
    ui_->fab->raise();
}

// Returns the card without a parent; the caller has to adopt it. Language and channels are read
// while building, so a change shows only through the next rebuild().
QWidget* FAQPage::buildSupportEntry(bool dark) {
    const AppLanguage language = ui_->language->get().state();
    const AppLocalizations texts(language);
    const Brightness brightness = dark ? Brightness::dark : Brightness::light;
    const SupportChannels channels = supportChannels(m_container);
    auto* card = new FaqCard(dark, nullptr);
    card->setObjectName(u"faqSupportCard"_s);
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(16, 14, 12, 14);
    line->setSpacing(12);
    auto* icon = new PageGlyphView(PageGlyph::supportAgent, AppColors::primaryFor(brightness), 44, card);
    icon->setFill(AppColors::primaryWithOpacity(brightness, 0.1), 12);
    icon->setGlyphScale(0.6);
    line->addWidget(icon);
    auto* texts2 = new QVBoxLayout;
    texts2->setSpacing(4);
    // Wrapped, so a long title never makes the list wider than the window.
    texts2->addWidget(settingsWrappedLabel(
        pickText(language, u"Need help from support?"_s, u"需要人工帮助？"_s, u"需要人工協助？"_s), 16,
        AppColors::textPrimaryFor(brightness), card, true));
    // Without any channel the description says so, yet the contact button stays usable: it opens
    // the sheet, which gives the same message.
    auto* description = settingsWrappedLabel(
        channels.configured() ? texts.get(u"support_description") : notConfiguredText(language), 13,
        AppColors::textSecondaryFor(brightness), card);
    description->setObjectName(u"faqSupportDescription"_s);
    texts2->addWidget(description);
    line->addLayout(texts2, 1);
    auto* contact = new QPushButton(texts.get(u"contact_support"), card);
    contact->setObjectName(u"faqSupportCardButton"_s);
    contact->setCursor(Qt::PointingHandCursor);
    contact->setStyleSheet(linkButtonStyle(AppColors::linkFor(brightness)));
    connect(contact, &QPushButton::clicked, this, &FAQPage::contactSupport);
    line->addWidget(contact);
    return card;
}

// Stands in for the whole list when a search finds nothing. The support card is missing then too,
// hence the contact button of its own. The widget has no parent until the scroll area takes it.
QWidget* FAQPage::buildEmptyState(bool dark) {
    const AppLocalizations texts(ui_->language->get().state());
    const Brightness brightness = dark ? Brightness::dark : Brightness::light;
    auto* empty = new QWidget;
    empty->setObjectName(u"faqEmptyState"_s);
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(24, 48, 24, 24);
    column->setSpacing(12);
    column->addWidget(
        new PageGlyphView(PageGlyph::searchOff, AppColors::textTertiaryFor(brightness), 56, empty), 0,
        Qt::AlignHCenter);
    auto* text = settingsColorLabel(texts.get(u"no_questions_found"), 15,
                                    AppColors::textSecondaryFor(brightness), empty);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto* contact = new QPushButton(texts.get(u"contact_support_for_help"), empty);
    contact->setObjectName(u"faqEmptyContactButton"_s);
    contact->setCursor(Qt::PointingHandCursor);
    contact->setStyleSheet(linkButtonStyle(AppColors::linkFor(brightness)));
    connect(contact, &QPushButton::clicked, this, &FAQPage::contactSupport);
    column->addWidget(contact, 0, Qt::AlignHCenter);
    // Takes up the remaining height, so the content stays near the top instead of spreading out.
    column->addStretch();
    return empty;
}

// The one place that brings the page in line with language, query, settings and theme. The list is
// replaced whole, so no pointer to a card or row may be kept across a call.
void FAQPage::rebuild() {
    const AppLanguage language = ui_->language->get().state();
    const AppLocalizations texts(language);
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    // m_themed forces the colours on the first call, when m_builtDark does not yet describe
    // anything built. Both are stored before applyThemeColours(), so events caused by the new
    // style sheets find the brightness up to date and do not rebuild again.
    if (m_builtDark != dark || !m_themed) {
        m_builtDark = dark;
        m_themed = true;
        applyThemeColours();
    }
    ui_->frame->setTitle(pickText(language, u"Help & Support"_s, u"帮助与客服"_s, u"幫助與客服"_s));
    ui_->search->setPlaceholderText(texts.get(u"search_question"));
    // A placeholder vanishes once text is typed; the accessible name keeps the field announced by
    // its purpose.
    ui_->search->setAccessibleName(ui_->search->placeholderText());
    ui_->clear->setVisible(!m_query.isEmpty());
    if (ui_->fab)
        ui_->fab->setToolTip(texts.get(u"contact_support"));
    // Read before the old content is taken out, because the scroll range changes with it.
    const int position = ui_->scroll->verticalScrollBar()->value();
    // takeWidget() hands ownership to this method, so the old content must be disposed of here.
    // deleteLater() waits for the event loop, which spares a row whose own handler might still be
    // running.
    if (QWidget* old = ui_->scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    const QList<FAQCategory> categories = filteredCategories(language, m_query);
    QWidget* content = nullptr;
    if (categories.isEmpty()) {
        content = buildEmptyState(dark);
    } else {
        content = new QWidget;
        content->setObjectName(u"faqListColumn"_s);
        auto* rows = new QVBoxLayout(content);
        // The bottom margin lets the last card scroll clear of the floating button: 56 for the
        // button, 16 for its distance from the edge and 16 to spare make 88. The panel has no
        // button and needs only 24.
        rows->setContentsMargins(16, 0, 16, m_desktopPanel ? 24 : 88);
        rows->setSpacing(16);
        QWidget* support = buildSupportEntry(dark);
        support->setParent(content);
        rows->addWidget(support);
        // The old list has no parent between takeWidget() and its deferred deletion, so its rows
        // can briefly outlive the page. The guarded pointer makes a late tap harmless.
        const QPointer<FAQPage> self(this);
        const std::function<void(const FAQItem&)> open = [self](const FAQItem& item) {
            if (self)
                self->showAnswer(item);
        };
        for (const FAQCategory& category : categories)
            rows->addWidget(categoryCard(category, language, dark, open, content));
        rows->addStretch();
    }
    ui_->scroll->setWidget(content);
    // A widget given to a scroll area that is already visible stays hidden until shown explicitly.
    content->show();
    // Keeps the reader's place across a language or theme change. The scroll bar limits the value
    // to its range: a saved 500 becomes 120 if that is the new maximum.
    ui_->scroll->verticalScrollBar()->setValue(position);
    placeFloatingButton();
}

// Opens one answer in a sheet with two feedback buttons. The texts are fixed at opening, as
// rebuild() does not touch an open sheet.
void FAQPage::showAnswer(const FAQItem& item) {
    Haptics::selectionClick();
    const AppLocalizations texts(ui_->language->get().state());
    auto* surface = new SettingsSheetSurface;
    surface->setObjectName(u"faqAnswerSheet"_s);
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(24, 10, 24, 24);
    column->setSpacing(14);
    column->addWidget(pageSheetHandle(surface), 0, Qt::AlignHCenter);
    auto* question =
        settingsWrappedLabel(item.question, 20, AppColors::textPrimaryFor(surface), surface, true);
    question->setObjectName(u"faqAnswerQuestion"_s);
    column->addWidget(question);
    // Line height 1.6 through the rich text engine.
    auto* answer = new QLabel(surface);
    answer->setObjectName(u"faqAnswerText"_s);
    answer->setWordWrap(true);
    answer->setTextFormat(Qt::RichText);
    // The answer is plain text put into markup, so it is escaped first; otherwise a "<" or "&" in
    // it would be read as HTML.
    answer->setText(u"<p style=\"line-height:160%\">"_s + item.answer.toHtmlEscaped() + u"</p>"_s);
    // Gives screen readers the bare answer without the paragraph markup.
    answer->setAccessibleName(item.answer);
    answer->setStyleSheet(u"color: %1; background: transparent; font-size: 15px;"_s.arg(
        AppColors::textSecondaryFor(surface).name(QColor::HexArgb)));
    column->addWidget(answer);
    column->addSpacing(8);
    auto* helpful =
        settingsColorLabel(texts.get(u"was_this_helpful"), 14, AppColors::textTertiaryFor(surface), surface);
    helpful->setAlignment(Qt::AlignCenter);
    column->addWidget(helpful);
    // Created before the buttons, because their click handlers need a pointer to the sheet they
    // close. It goes on the window, so it is not confined to the area of the page.
    auto* sheet = new ModalBottomSheet(window(), surface, ModalBottomSheet::Options{0.5, 0.3, 0.9});
    const QPointer<ModalBottomSheet> guard(sheet);
    const QPointer<FAQPage> self(this);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // This helper runs only within the method, so it may capture by reference. The click handler
    // inside lives longer and therefore holds its own copies of the guard and the action.
    const auto feedback = [&](const QString& name, PageGlyph glyph, const QString& label,
                              std::function<void()> then) {
        auto* button = new QPushButton(label, surface);
        button->setObjectName(name);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(44);
        QPixmap pixmap(40, 40);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintPageGlyph(painter, glyph, QRectF(0, 0, 40, 40), AppColors::primaryFor(surface));
        painter.end();
        button->setIcon(QIcon(pixmap));
        button->setIconSize(QSize(18, 18));
        button->setStyleSheet(
            u"QPushButton { border: 1px solid %1; border-radius: 12px; background: transparent;"
            " color: %2; font-size: 14px; }"_s.arg(AppColors::dividerFor(surface).name(QColor::HexArgb),
                                                   AppColors::textPrimaryFor(surface).name(QColor::HexArgb)));
        // The sheet closes before the action runs. The "not helpful" action opens the contact
        // sheet and overwrites ui_->sheet, after which the page could no longer reach an answer
        // sheet left open.
        connect(button, &QPushButton::clicked, this, [guard, then = std::move(then)] {
            if (guard)
                guard->dismiss();
            then();
        });
        buttons->addWidget(button, 1);
    };
    // The feedback is only acknowledged with a bar; nothing is stored or sent here. The text is
    // looked up at the click, since `texts` no longer exists by then.
    feedback(u"faqHelpfulButton"_s, PageGlyph::thumbUp, texts.get(u"helpful"), [self] {
        if (self)
            showFloatingBar(self, AppLocalizations::current().get(u"thank_you_feedback"));
    });
    feedback(u"faqNotHelpfulButton"_s, PageGlyph::thumbDown, texts.get(u"not_helpful"), [self] {
        if (self)
            self->contactSupport();
    });
    column->addLayout(buttons);
    column->addStretch();
    // Only the newest sheet is tracked; openSheet() and the destructor work from this pointer.
    ui_->sheet = sheet;
    sheet->open();
}

// Offers one row per configured channel, or a notice when there is none. The support card, the
// floating button, the empty state and the "not helpful" button all lead here.
void FAQPage::contactSupport() {
    Haptics::selectionClick();
    const AppLanguage language = ui_->language->get().state();
    const AppLocalizations texts(language);
    const SupportChannels channels = supportChannels(m_container);
    auto* surface = new SettingsSheetSurface;
    surface->setObjectName(u"faqSupportSheet"_s);
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(20, 10, 20, 24);
    column->setSpacing(8);
    column->addWidget(pageSheetHandle(surface), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto* icon = new PageGlyphView(PageGlyph::headset, AppColors::primaryFor(surface), 56, surface);
    // A corner radius of 28 is half of the 56 px size, which turns the fill into a circle.
    icon->setFill(AppColors::primaryWithOpacity(surface, 0.1), 28);
    icon->setGlyphScale(0.55);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = settingsColorLabel(texts.get(u"contact_support"), 18, AppColors::textPrimaryFor(surface),
                                     surface, true);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* description = settingsWrappedLabel(texts.get(u"support_description"), 14,
                                             AppColors::textSecondaryFor(surface), surface);
    description->setAlignment(Qt::AlignCenter);
    column->addWidget(description);
    column->addSpacing(8);
    auto* sheet = new ModalBottomSheet(window(), surface);
    const QPointer<ModalBottomSheet> guard(sheet);
    const QPointer<FAQPage> self(this);
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    const auto option = [&](const QString& name, PageGlyph glyph, const QString& heading,
                            const QString& subtitle, std::function<void()> then) {
        auto* row = new TapArea(surface);
        row->setObjectName(name);
        row->setCursor(Qt::PointingHandCursor);
        row->setAttribute(Qt::WA_StyledBackground);
        // The name is both the object name and the selector, so the background applies to the row
        // alone and not to the labels inside it.
        row->setStyleSheet(u"#%1 { background: %2; border-radius: 12px; }"_s.arg(
            name, AppColors::cardFor(dark ? Brightness::dark : Brightness::light).name(QColor::HexArgb)));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(14, 12, 14, 12);
        line->setSpacing(12);
        auto* glyphView = new PageGlyphView(glyph, AppColors::primaryFor(surface), 40, row);
        glyphView->setFill(AppColors::primaryWithOpacity(surface, 0.1), 10);
        glyphView->setGlyphScale(0.6);
        line->addWidget(glyphView);
        auto* texts2 = new QVBoxLayout;
        texts2->setSpacing(2);
        texts2->addWidget(settingsColorLabel(heading, 15, AppColors::textPrimaryFor(surface), row, true));
        auto* sub = settingsColorLabel(subtitle, 13, AppColors::textSecondaryFor(surface), row);
        sub->setObjectName(u"faqContactSubtitle"_s);
        texts2->addWidget(sub);
        line->addLayout(texts2, 1);
        line->addWidget(new PageGlyphView(PageGlyph::chevron, AppColors::textTertiaryFor(surface), 18, row));
        // onTap is a plain function, not a connection that ends with the page, so the actions
        // passed in check `self` themselves. The sheet is dismissed first, leaving the window free
        // for what the action shows.
        row->onTap = [guard, then = std::move(then)] {
            if (guard)
                guard->dismiss();
            then();
        };
        column->addWidget(row);
    };
    // The link is copied into the action, since `channels` is gone when the row is tapped.
    if (!channels.online.isEmpty()) {
        option(u"faqOnlineSupportOption"_s, PageGlyph::speechBubble, texts.get(u"online_support"),
               texts.get(u"online_support_hint"), [self, link = channels.online] {
                   if (self)
                       fireAndForget(self->openOnlineService(link));
               });
    }
    if (!channels.online.isEmpty() && !channels.qq.isEmpty())
        column->addSpacing(4);
    if (!channels.qq.isEmpty()) {
        option(u"faqQqSupportOption"_s, PageGlyph::hash, texts.get(u"qq_support"), u"QQ："_s + channels.qq,
               [self, number = channels.qq] {
                   if (self)
                       self->copyQQAndHint(number);
               });
    }
    // Reached only when neither option was added, so the sheet is not left with just its heading.
    if (!channels.configured()) {
        auto* none = settingsWrappedLabel(notConfiguredText(language), 14,
                                          AppColors::textTertiaryFor(surface), surface);
        none->setObjectName(u"faqSupportNotConfigured"_s);
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
    }
    ui_->sheet = sheet;
    sheet->open();
}

// Takes the link by value: the coroutine keeps its own copy while suspended, whereas a reference
// could outlive the caller's string. A link of spaces only passes the check in the sheet and is
// caught here after trimming.
QCoro::Task<void> FAQPage::openOnlineService(QString link) {
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty()) {
        showSupportNotConfigured();
        co_return;
    }
    QCoro::Task<void> opening = LinkUtils::openLink(this, trimmed);
    // No code follows the wait, so nothing here touches the page once the link has been handled.
    co_await whileAlive(this, std::move(opening));
}

// Copies the trimmed number and names it in the bar: " 12345 " puts "12345" on the clipboard and
// shows "QQ 12345 copied to clipboard". With nothing left after trimming, the clipboard keeps its
// content and the not-configured bar appears.
void FAQPage::copyQQAndHint(const QString& number) {
    const QString trimmed = number.trimmed();
    if (trimmed.isEmpty()) {
        showSupportNotConfigured();
        return;
    }
    QApplication::clipboard()->setText(trimmed);
    showFloatingBar(this, u"QQ "_s + trimmed +
                              pickText(ui_->language->get().state(), u" copied to clipboard"_s,
                                       u" 已复制到剪贴板"_s, u" 已複製到剪貼簿"_s));
}

// The fallback of both channel actions for a value that is blank after trimming.
void FAQPage::showSupportNotConfigured() {
    showFloatingBar(this, notConfiguredText(ui_->language->get().state()));
}

}  // namespace zuvaro::app

#include "moc_faq_page.cpp"
