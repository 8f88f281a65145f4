// The sections of the group and channel edit page, built once when the form is first filled, and
// its loading and not-found view.
#include "app/features/group/pages/group_edit_page.h"
#include "app/shared/accessibility/accessible_text.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/services/api/api_config.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/group/pages/group_edit_texts.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_icons.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/features/vip/providers/vip_providers.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/line_glyph.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/async.h"
#include "framework/router/router.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace edit_text = group_edit_texts;

namespace {

// Widest the form's content gets on the pushed page; in the desktop panel buildForm() sets no
// limit and the content takes the width of the panel.
constexpr int kEditMaxWidth = 600;
// Side of the square avatar in the header card. The camera badge is placed from this value too, so
// both move together when it changes.
constexpr int kEditAvatarSize = 72;

// The alpha comes first in this notation, so 0xFF makes the red opaque. The delete row's style
// sheet spells out the same colour as #E53935, so a change here has to be made there too.
QColor editRed() {
    return QColor::fromRgba(0xFFE53935);
}

// Every text of these sections that is a label comes from here, so size, weight and colour are set
// in one place. Labels wrap by default; callers whose text has to stay on one line turn that off
// afterwards. An empty `objectName` leaves the label unnamed.
QLabel* editLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color,
                  QWidget* parent, const QString& objectName = {}) {
    auto* label = new QLabel(text, parent);
    // A label guesses its format by default and would render text that looks like HTML as markup;
    // this shows it literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    setProfileTextColor(label, color);
    return label;
}

// A rounded card whose rows are separated by thin dividers; a hidden row hides its divider.
class EditCard : public QFrame {
public:
    explicit EditCard(QWidget* parent) : QFrame(parent) {
        // The style sheet selects by this name, so the background and the rounding apply to the
        // card alone and do not cascade into the frames and labels inside it. Whoever renames a
        // card must also give it a style sheet with the new name, as buildDangerCard() does.
        setObjectName(u"editCard"_s);
        setStyleSheet(u"QFrame#editCard { background: %1; border-radius: 12px; }"_s.arg(
            AppColors::cardFor(parent).name(QColor::HexArgb)));
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 4, 0, 4);
        m_layout->setSpacing(0);
    }
    // Adds `row`; its divider, when it is not the first, is returned so the row's visibility can
    // follow.
    QWidget* add(QWidget* row) {
        // Stays null for the first row, which has nothing above it to be divided from. Callers
        // that hide a row must test the result before hiding the divider with it.
        QWidget* divider = nullptr;
        if (m_layout->count() > 0) {
            divider = new QWidget(this);
            divider->setFixedHeight(1);
            divider->setStyleSheet(u"background: %1; margin-left: 16px;"_s.arg(
                AppColors::dividerFor(this).name(QColor::HexArgb)));
            m_layout->addWidget(divider);
        }
        m_layout->addWidget(row);
        return divider;
    }

private:
    QVBoxLayout* m_layout;
};

// A tappable row sized by its layout (a push button sizes itself by its own text).
class EditTapRow : public QAbstractButton {
public:
    explicit EditTapRow(QWidget* parent) : QAbstractButton(parent) {}

protected:
    // QAbstractButton leaves painting to its subclasses, so this override is required. It draws
    // nothing: what is seen of the row is its child labels, and a press changes nothing in its
    // look.
    void paintEvent(QPaintEvent*) override {}
};

// A row of the type section: the radio mark, the title, the subtitle and an optional lock mark.
struct TypeRowParts {
    // The parts belong to their Qt parents; this struct only hands the pointers to the caller,
    // which keeps the ones it has to update later.
    QAbstractButton* row = nullptr;
    // Created with no text, and buildTypeCard() keeps no pointer to it, so code that sets the mark
    // has to find it by object name, for example "publicTypeRowMark".
    QLabel* mark = nullptr;
    QLabel* subtitle = nullptr;
    QLabel* lock = nullptr;
};

// Builds the row with its mark and subtitle empty and its lock visible; the caller fills in or
// hides what does not fit its row. The object names of the parts are the row's name plus a suffix,
// so they stay unique as long as the row names do.
TypeRowParts editTypeRow(const QString& objectName, const QString& title, QWidget* parent) {
    TypeRowParts parts;
    parts.row = new EditTapRow(parent);
    parts.row->setObjectName(objectName);
    parts.row->setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(parts.row);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(12);
    parts.mark = editLabel(QString(), 20, QFont::Normal, AppColors::primaryFor(parent), parts.row,
                           objectName + u"Mark"_s);
    // A fixed column keeps the titles of the two rows aligned, whatever text the mark holds.
    parts.mark->setFixedWidth(24);
    layout->addWidget(parts.mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    titleLine->addWidget(editLabel(title, 16, QFont::Medium, AppColors::textPrimaryFor(parent), parts.row,
                                   objectName + u"Title"_s));
    parts.lock = editLabel(u"\u2605 SVIP"_s, 12, QFont::DemiBold, QColor::fromRgba(0xFFE99917), parts.row,
                           objectName + u"Lock"_s);
    // With wrapping on, a narrow row could break the star and the word onto two lines.
    parts.lock->setWordWrap(false);
    titleLine->addWidget(parts.lock);
    titleLine->addStretch(1);
    texts->addLayout(titleLine);
    parts.subtitle = editLabel(QString(), 13, QFont::Normal, AppColors::textSecondaryFor(parent), parts.row,
                               objectName + u"Subtitle"_s);
    texts->addWidget(parts.subtitle);
    layout->addLayout(texts, 1);
    // The row is the button, so the labels covering it must let the mouse through. The search is
    // recursive and sees the labels that exist now; a label added after this loop would not be
    // covered.
    for (QLabel* label : parts.row->findChildren<QLabel*>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return parts;
}

// A row with an icon, a title, a subtitle and a switch at the end.
QWidget* editSwitchRow(const QString& objectName, std::optional<ProfileIcon> icon, const QString& title,
                       QLabel** subtitle, const QString& subtitleText, PanelSwitch** toggle,
                       QWidget* parent) {
    // `subtitle` and `toggle` are output parameters that are written without a check, so both must
    // point to real variables. The switch comes back unconnected and its state unset; both are up
    // to the caller.
    auto* row = new QWidget(parent);
    row->setObjectName(objectName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(12);
    // Without an icon no column is reserved for it, and the title starts right at the 16-pixel
    // margin.
    if (icon) {
        auto* mark = new QLabel(row);
        // The pixmap is made for the parent's pixel ratio so that it stays sharp on high-density
        // screens. It is 22 wide in a box of 24, so icon rows keep one text column.
        mark->setPixmap(
            profileIconPixmap(*icon, AppColors::primaryFor(parent), 22, parent->devicePixelRatioF()));
        mark->setFixedSize(24, 24);
        layout->addWidget(mark);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(
        editLabel(title, 15, QFont::Medium, AppColors::textPrimaryFor(parent), row, objectName + u"Title"_s));
    *subtitle = editLabel(subtitleText, 13, QFont::Normal, AppColors::textSecondaryFor(parent), row,
                          objectName + u"Subtitle"_s);
    texts->addWidget(*subtitle);
    layout->addLayout(texts, 1);
    *toggle = new PanelSwitch(row);
    (*toggle)->setObjectName(objectName + u"Switch"_s);
    layout->addWidget(*toggle, 0, Qt::AlignVCenter);
    return row;
}

}  // namespace

QIcon groupEditTrashIcon(const QColor& color, int size) {
    // The shape is given in fractions of the glyph's box, so it scales with `size`: first the lid,
    // then the short handle above it, the body and its two ribs. The colour is captured by value,
    // so the painting function does not depend on the caller's variable.
    return lineGlyphIcon(size, [color](QPainter& painter, const QRectF& box) {
        const LineGlyphFrame frame(painter, box, color, 1.5);
        painter.drawLine(frame.at(0.15, 0.25), frame.at(0.85, 0.25));
        painter.drawLine(frame.at(0.4, 0.12), frame.at(0.6, 0.12));
        painter.drawRoundedRect(frame.box(0.25, 0.25, 0.75, 0.9), frame.side() * 0.06, frame.side() * 0.06);
        painter.drawLine(frame.at(0.42, 0.4), frame.at(0.42, 0.76));
        painter.drawLine(frame.at(0.58, 0.4), frame.at(0.58, 0.76));
    });
}

void GroupEditPage::buildStatusView() {
    // "Loading..." with a spinner, or "Edit" with "Chat not found".
    m_statusView = new QWidget(m_stack);
    m_statusView->setObjectName(u"editStatusView"_s);
    auto* status = new QVBoxLayout(m_statusView);
    status->setContentsMargins(0, 0, 0, 0);
    m_statusTitle = editLabel(QString(), 17, QFont::DemiBold, AppColors::textPrimaryFor(this), m_statusView,
                              u"editStatusTitle"_s);
    m_statusTitle->setAlignment(Qt::AlignCenter);
    m_statusTitle->setFixedHeight(56);
    status->addWidget(m_statusTitle);
    status->addStretch(1);
    m_statusSpinner = new PanelSpinner(28, 3, AppColors::primaryFor(this), m_statusView);
    m_statusSpinner->setObjectName(u"editLoadingSpinner"_s);
    status->addWidget(m_statusSpinner, 0, Qt::AlignCenter);
    m_statusText = editLabel(edit_text::chatNotFound(), 15, QFont::Normal, AppColors::textSecondaryFor(this),
                             m_statusView, u"editStatusText"_s);
    m_statusText->setAlignment(Qt::AlignCenter);
    status->addWidget(m_statusText);
    status->addStretch(1);
    // The title is still created in the panel, only hidden, so code that sets its text needs no
    // null check.
    if (m_embedded)
        m_statusTitle->hide();
    m_stack->addWidget(m_statusView);
    // Starts in the loading look, which matches the initial value of m_view: spinner and loading
    // title shown, the not-found text already set but hidden.
    m_statusTitle->setText(edit_text::loadingText());
    m_statusText->hide();
}

// ---- the form ------------------------------------------------------------------------------

void GroupEditPage::buildForm() {
    // The group or channel wording is chosen while building, so the chat entry must be known
    // before this runs. It must also run once only: the permission rows are appended to
    // m_permissionRows and m_ownerRows, which are not cleared here.
    const bool channel = isChannel();
    m_formView = new QWidget(m_stack);
    m_formView->setObjectName(u"editForm"_s);
    auto* outer = new QVBoxLayout(m_formView);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The bar sits outside the scroll area, so closing and saving stay reachable however far the
    // form is scrolled.
    outer->addWidget(buildTopBar(m_formView));

    auto* scroll = new QScrollArea(m_formView);
    scroll->setObjectName(u"editScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area stretches its widget to the full viewport, so the width limit cannot sit on
    // that widget itself. The holder takes the stretching and the content is centred in it: in a
    // viewport 1000 wide, the content gets 600 and 200 stay free on each side.
    auto* holder = new QWidget(scroll);
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(holder);
    content->setObjectName(u"editContent"_s);
    if (!m_embedded)
        content->setMaximumWidth(kEditMaxWidth);
    centre->addWidget(content, 1);
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(16, 8, 16, 24);
    list->setSpacing(20);
    list->addWidget(buildHeaderCard(content));
    list->addWidget(section(u"descriptionSection"_s, edit_text::descriptionTitle(),
                            buildDescriptionCard(content), content));
    list->addWidget(section(
        u"typeSection"_s, edit_text::gc(channel, edit_text::groupTypeTitle(), edit_text::channelTypeTitle()),
        buildTypeCard(content), content));
    list->addWidget(section(u"linkSection"_s,
                            edit_text::gc(channel, edit_text::groupIdTitle(), edit_text::channelIdTitle()),
                            buildLinkCard(content), content));
    list->addWidget(section(
        u"joinSection"_s,
        edit_text::gc(channel, edit_text::joinSettingsTitle(), edit_text::subscriptionSettingsTitle()),
        buildJoinCard(content), content));
    // For a channel this block is skipped, so m_permissionSection and m_protectionSubtitle stay
    // null and the lists of permission and owner rows stay empty. Code that refreshes the form has
    // to allow for that.
    if (!channel) {
        m_permissionSection = section(u"permissionSection"_s, edit_text::permissionsTitle(),
                                      buildPermissionCard(content), content);
        list->addWidget(m_permissionSection);
    }
    m_dangerSection = buildDangerCard(content);
    list->addWidget(m_dangerSection);
    // Takes up the spare height when the viewport is taller than the form, so the cards stay at
    // the top instead of being spread out.
    list->addStretch(1);
    // Handed over only after its layout is in place, as QScrollArea requires; the scroll area then
    // owns the holder.
    scroll->setWidget(holder);
    outer->addWidget(scroll, 1);
    m_stack->addWidget(m_formView);
}

// Builds one of two bars and sets only the members of that one. In the panel these are
// m_saveButton and m_saveSpinner, while m_closeButton, m_formTitle and m_doneButton stay null; on
// the pushed page it is the other way round. Both save controls start the same _saveChanges().
QWidget* GroupEditPage::buildTopBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(u"editTopBar"_s);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 8, 16, 8);
    const QColor link = AppColors::linkFor(this);
    if (m_embedded) {
        // The shell's panel holds the title; the body starts with "Save Changes" at the right.
        layout->addStretch(1);
        m_saveButton = new QPushButton(edit_text::saveChangesText(), bar);
        m_saveButton->setObjectName(u"saveChangesButton"_s);
        m_saveButton->setFlat(true);
        m_saveButton->setCursor(Qt::PointingHandCursor);
        m_saveButton->setStyleSheet(
            u"QPushButton { color: %1; border: none; background: transparent; font-size: 15px; "
            u"font-weight: 600; padding: 6px 8px; }"_s.arg(link.name()));
        connect(m_saveButton, &QPushButton::clicked, this, [this] { fireAndForget(_saveChanges()); });
        // The spinner takes the text's place without the button changing its size.
        m_saveButton->setMinimumWidth(m_saveButton->sizeHint().width());
        // Both size hints are read after the text and the style sheet are set, because font size
        // and padding count towards them. Moved further up, they would fix the wrong size.
        m_saveButton->setMinimumHeight(m_saveButton->sizeHint().height());
        // A child of the button but in no layout, so showing it neither pushes anything aside nor
        // alters the button's size.
        m_saveSpinner = new PanelSpinner(16, 2, link, m_saveButton);
        m_saveSpinner->setObjectName(u"saveChangesSpinner"_s);
        m_saveSpinner->hide();
        layout->addWidget(m_saveButton);
        return bar;
    }
    m_closeButton = new QToolButton(bar);
    m_closeButton->setObjectName(u"editCloseButton"_s);
    m_closeButton->setAutoRaise(true);
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->setText(u"\u2715"_s);
    m_closeButton->setFixedSize(40, 40);
    connect(m_closeButton, &QToolButton::clicked, this, [this] {
        // Every unsaved edit goes with the page.
        m_container.read(appRouterProvider).pop();
    });
    layout->addWidget(m_closeButton);
    m_formTitle =
        editLabel(edit_text::gc(isChannel(), edit_text::editGroupTitle(), edit_text::editChannelTitle()), 17,
                  QFont::DemiBold, AppColors::textPrimaryFor(this), bar, u"editTitle"_s);
    m_formTitle->setAlignment(Qt::AlignCenter);
    // The title takes all the space between the two buttons and is centred in that gap, not in the
    // whole bar.
    layout->addWidget(m_formTitle, 1);
    m_doneButton = new QToolButton(bar);
    m_doneButton->setObjectName(u"editDoneButton"_s);
    m_doneButton->setAutoRaise(true);
    m_doneButton->setCursor(Qt::PointingHandCursor);
    m_doneButton->setText(edit_text::doneText());
    m_doneButton->setStyleSheet(
        u"QToolButton { color: %1; border: none; font-size: 16px; font-weight: 600; }"_s.arg(link.name()));
    // The click does not wait for the save: the coroutine runs on by itself, and saveEnded()
    // reports its end.
    connect(m_doneButton, &QToolButton::clicked, this, [this] { fireAndForget(_saveChanges()); });
    layout->addWidget(m_doneButton);
    return bar;
}

QWidget* GroupEditPage::section(const QString& objectName, const QString& title, QWidget* card,
                                QWidget* parent) {
    // The card arrives with the form's content as its parent and becomes a child of this box when
    // it is added to the layout below. Colours it read from its first parent are already fixed by
    // then.
    auto* box = new QWidget(parent);
    box->setObjectName(objectName);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // An empty title gives a section without a heading, and then no label named with the "Title"
    // suffix exists.
    if (!title.isEmpty()) {
        QLabel* heading =
            editLabel(title, 14, QFont::DemiBold, AppColors::primaryFor(this), box, objectName + u"Title"_s);
        heading->setContentsMargins(4, 0, 0, 0);
        layout->addWidget(heading);
    }
    layout->addWidget(card);
    return box;
}

QWidget* GroupEditPage::buildHeaderCard(QWidget* parent) {
    auto* card = new EditCard(parent);
    card->setObjectName(u"editCard"_s);
    auto* row = new QWidget(card);
    row->setObjectName(u"headerRow"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    // Dereferenced without a check: the form may be built only once m_state.chatEntry is set. The
    // reference is used just for creating the avatar and is not kept.
    const ChatItem& entry = *m_state.chatEntry;
    m_avatar = new AvatarWidget(entry.name, entry.avatar, m_chatId, kEditAvatarSize, std::nullopt, true, row);
    m_avatar->setObjectName(u"editAvatar"_s);
    m_avatar->setFixedSize(kEditAvatarSize, kEditAvatarSize);
    m_avatar->setCursor(Qt::PointingHandCursor);
    // The avatar's events pass through the page's eventFilter() before the avatar gets them.
    m_avatar->installEventFilter(this);
    auto* badge = new QLabel(m_avatar);
    badge->setObjectName(u"avatarCameraBadge"_s);
    badge->setFixedSize(24, 24);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(profileIconPixmap(ProfileIcon::videoCamera, Qt::white, 14, devicePixelRatioF()));
    badge->setStyleSheet(u"background: %1; border-radius: 12px; border: 2px solid white;"_s.arg(
        AppColors::primaryFor(this).name()));
    // Placed by hand, as the badge lies on top of the avatar and in no layout. With 72 and 24 it
    // starts at 48, 48 and ends flush with the lower right corner.
    badge->move(kEditAvatarSize - 24, kEditAvatarSize - 24);
    // The badge covers a corner of the avatar; a press there has to count as a press on the
    // avatar.
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_avatar, 0, Qt::AlignVCenter);
    m_nameField = new QLineEdit(row);
    m_nameField->setObjectName(u"editNameField"_s);
    m_nameField->setPlaceholderText(
        edit_text::gc(isChannel(), edit_text::groupNameHint(), edit_text::channelNameHint()));
    // The hint disappears as soon as something is typed, so a screen reader needs the name set
    // separately.
    m_nameField->setAccessibleName(m_nameField->placeholderText());
    QFont font = m_nameField->font();
    font.setPixelSize(17);
    m_nameField->setFont(font);
    m_nameField->setMinimumHeight(40);
    layout->addWidget(m_nameField, 1);
    card->add(row);
    return card;
}

QWidget* GroupEditPage::buildDescriptionCard(QWidget* parent) {
    auto* card = new EditCard(parent);
    auto* box = new QWidget(card);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 12, 16, 8);
    layout->setSpacing(4);
    m_descField = new QPlainTextEdit(box);
    m_descField->setObjectName(u"editDescriptionField"_s);
    m_descField->setPlaceholderText(edit_text::descriptionHint());
    m_descField->setAccessibleName(m_descField->placeholderText());
    m_descField->setFrameShape(QFrame::NoFrame);
    QFont font = m_descField->font();
    // Set before the height, which is computed from this font: with a line spacing of 18 the field
    // becomes 18 * 4 + 12 = 84 high.
    font.setPixelSize(15);
    m_descField->setFont(font);
    // Up to four lines show; more scroll.
    m_descField->setFixedHeight(QFontMetrics(font).lineSpacing() * 4 + 12);
    layout->addWidget(m_descField);
    m_descCounter = editLabel(u"0/%1"_s.arg(kMaxDescription), 12, QFont::Normal,
                              AppColors::textSecondaryFor(this), box, u"descriptionCounter"_s);
    m_descCounter->setAlignment(Qt::AlignRight);
    layout->addWidget(m_descCounter);
    // QPlainTextEdit has no length limit of its own, so it is enforced after each change, pasted
    // text and text set by code included. Of 260 characters the first 255 stay. The length is
    // counted in UTF-16 units, so one emoji can count as two or more.
    connect(m_descField, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_descField->toPlainText();
        if (text.size() > kMaxDescription) {
            // Setting the shortened text would emit textChanged again and run this handler inside
            // itself. The blocker ends with this block.
            const QSignalBlocker blocker(m_descField);
            m_descField->setPlainText(text.left(kMaxDescription));
            // Replacing the whole text puts the cursor at the start; without this, further typing
            // would go in front of the description.
            m_descField->moveCursor(QTextCursor::End);
        }
        // The text is read again because `text` still holds the uncut version: after a paste of
        // 260 it would show 260/255.
        m_descCounter->setText(u"%1/%2"_s.arg(m_descField->toPlainText().size()).arg(kMaxDescription));
    });
    card->add(box);
    return card;
}

QWidget* GroupEditPage::buildTypeCard(QWidget* parent) {
    const bool channel = isChannel();
    auto* card = new EditCard(parent);
    TypeRowParts publicRow = editTypeRow(
        u"publicTypeRow"_s,
        edit_text::gc(channel, edit_text::publicGroupText(), edit_text::publicChannelText()), card);
    // These pointers are kept because the public row changes while the page is open: its subtitle
    // is left empty here and its lock is left visible, both to be set by a refresh.
    m_publicRadio = publicRow.row;
    m_publicSubtitle = publicRow.subtitle;
    m_publicLock = publicRow.lock;
    connect(m_publicRadio, &QAbstractButton::clicked, this,
            [this] { fireAndForget(_setPublicType(true, isChannel())); });
    card->add(m_publicRadio);
    TypeRowParts privateRow = editTypeRow(
        u"privateTypeRow"_s,
        edit_text::gc(channel, edit_text::privateGroupText(), edit_text::privateChannelText()), card);
    m_privateRadio = privateRow.row;
    // Going private has no lock to show, and its subtitle is fixed, so nothing of this row's texts
    // is kept in a member.
    privateRow.lock->hide();
    privateRow.subtitle->setText(
        edit_text::gc(channel, edit_text::privateGroupSubtitle(), edit_text::privateChannelSubtitle()));
    // The rows are not checkable, so a click alone changes nothing on screen; it only asks
    // _setPublicType() for the new value. The channel flag is read anew at the click, not taken
    // from the build.
    connect(m_privateRadio, &QAbstractButton::clicked, this,
            [this] { fireAndForget(_setPublicType(false, isChannel())); });
    card->add(m_privateRadio);
    return card;
}

QWidget* GroupEditPage::buildLinkCard(QWidget* parent) {
    const bool channel = isChannel();
    auto* card = new EditCard(parent);
    auto* box = new QWidget(card);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);
    layout->addWidget(
        editLabel(edit_text::gc(channel, edit_text::groupIdExplanation(), edit_text::channelIdExplanation()),
                  13, QFont::Normal, AppColors::textSecondaryFor(this), box, u"publicIdExplanation"_s));
    // The spinner, mark, error, hint and preview below are all created without regard to the
    // current state. Their texts and visibility have to be set by a refresh before the form makes
    // sense.
    m_usernameBox = new QFrame(box);
    m_usernameBox->setObjectName(u"publicIdBox"_s);
    auto* field = new QHBoxLayout(m_usernameBox);
    field->setContentsMargins(12, 4, 12, 4);
    field->setSpacing(4);
    field->addWidget(editLabel(u"@"_s, 16, QFont::Medium, AppColors::textSecondaryFor(this), m_usernameBox,
                               u"publicIdAt"_s));
    m_usernameField = new QLineEdit(m_usernameBox);
    m_usernameField->setObjectName(u"publicIdField"_s);
    m_usernameField->setFrame(false);
    // The box draws the outline; the field inside it is bare.
    m_usernameField->setStyleSheet(
        u"QLineEdit#publicIdField { background: transparent; border: none; padding: 0px; }"_s);
    m_usernameField->setPlaceholderText(
        edit_text::gc(channel, edit_text::groupIdTitle(), edit_text::channelIdTitle()));
    m_usernameField->setAccessibleName(m_usernameField->placeholderText());
    // Also cuts text set by code, which the validator does not check.
    m_usernameField->setMaxLength(kMaxPublicId);
    // The pattern has to match the whole text, so pasting "ab-c" is refused as a whole rather than
    // stripped of the dash. The lower bound of 0 lets the field be emptied.
    m_usernameField->setValidator(new QRegularExpressionValidator(
        QRegularExpression(u"[a-zA-Z0-9_]{0,%1}"_s.arg(kMaxPublicId)), m_usernameField));
    m_usernameField->installEventFilter(this);
    QFont font = m_usernameField->font();
    font.setPixelSize(16);
    m_usernameField->setFont(font);
    m_usernameField->setMinimumHeight(36);
    // This signal fires for text set by code as well as for typing, so filling in the stored ID
    // runs _checkUsername() too.
    connect(m_usernameField, &QLineEdit::textChanged, this,
            [this](const QString& text) { _checkUsername(text); });
    field->addWidget(m_usernameField, 1);
    m_usernameSpinner = new PanelSpinner(16, 2, AppColors::primaryFor(this), m_usernameBox);
    m_usernameSpinner->setObjectName(u"publicIdSpinner"_s);
    field->addWidget(m_usernameSpinner);
    m_usernameMark = editLabel(QString(), 16, QFont::Bold, Qt::black, m_usernameBox, u"publicIdMark"_s);
    m_usernameMark->setWordWrap(false);
    field->addWidget(m_usernameMark);
    layout->addWidget(m_usernameBox);
    m_usernameError = editLabel(QString(), 12, QFont::Normal, editRed(), box, u"publicIdError"_s);
    layout->addWidget(m_usernameError);
    m_usernameHint =
        editLabel(QString(), 12, QFont::Normal, AppColors::textSecondaryFor(this), box, u"publicIdHint"_s);
    layout->addWidget(m_usernameHint);

    m_previewRow = new QWidget(box);
    m_previewRow->setObjectName(u"publicIdPreview"_s);
    auto* preview = new QHBoxLayout(m_previewRow);
    preview->setContentsMargins(0, 4, 0, 0);
    preview->setSpacing(8);
    auto* at = new QLabel(m_previewRow);
    at->setPixmap(
        profileIconPixmap(ProfileIcon::atSign, AppColors::primaryFor(this), 18, devicePixelRatioF()));
    preview->addWidget(at);
    m_previewText = editLabel(QString(), 14, QFont::Medium, AppColors::linkFor(this), m_previewRow,
                              u"publicIdPreviewText"_s);
    m_previewText->setWordWrap(false);
    preview->addWidget(m_previewText, 1);
    auto* copy = new QToolButton(m_previewRow);
    setAccessibleNameTexts(copy, u"Copy link"_s, u"复制链接"_s, u"複製連結"_s);
    copy->setObjectName(u"copyLinkButton"_s);
    copy->setAutoRaise(true);
    copy->setCursor(Qt::PointingHandCursor);
    const QColor ink = AppColors::primaryFor(this);
    // Inside the painting function `box` is the rectangle to draw in and hides the widget of the
    // same name outside.
    copy->setIcon(lineGlyphIcon(18, [ink](QPainter& painter, const QRectF& box) {
        // Two overlapping sheets.
        const LineGlyphFrame frame(painter, box, ink, 1.5);
        painter.drawRoundedRect(frame.box(0.32, 0.1, 0.9, 0.68), frame.side() * 0.08, frame.side() * 0.08);
        // The same sheet again, 0.58 of the box on each side, shifted by 0.22 to the left and
        // down.
        painter.drawRoundedRect(frame.box(0.1, 0.32, 0.68, 0.9), frame.side() * 0.08, frame.side() * 0.08);
    }));
    copy->setIconSize(QSize(18, 18));
    // The ID is read at the click, so the copy matches what the field holds then, saved or not:
    // "my_team" gives "@my_team".
    connect(copy, &QToolButton::clicked, this, [this] { _copyLink(u"@"_s + m_usernameField->text()); });
    preview->addWidget(copy);
    layout->addWidget(m_previewRow);
    card->add(box);
    return card;
}

QWidget* GroupEditPage::buildJoinCard(QWidget* parent) {
    const bool channel = isChannel();
    auto* card = new EditCard(parent);
    // Needed only because editSwitchRow() writes to it; this subtitle does not change later, so it
    // is not kept.
    QLabel* subtitle = nullptr;
    QWidget* row = editSwitchRow(
        u"joinApprovalRow"_s, std::nullopt,
        edit_text::gc(channel, edit_text::joinApprovalTitle(), edit_text::subscribeApprovalTitle()),
        &subtitle,
        edit_text::gc(channel, edit_text::joinApprovalSubtitle(), edit_text::subscribeApprovalSubtitle()),
        &m_joinSwitch, card);
    // The new value is the opposite of the state, not of what the switch shows, so m_state stays
    // the one source of truth.
    connect(m_joinSwitch, &PanelSwitch::clicked, this, [this] { setJoinApproval(!m_state.joinApproval); });
    card->add(row);
    return card;
}

QWidget* GroupEditPage::buildPermissionCard(QWidget* parent) {
    auto* card = new EditCard(parent);
    // The functions below hold this pointer. It stays valid for as long as the page lives, even
    // when the whole state is assigned anew, because m_state is a member and does not move.
    GroupEditState* s = &m_state;
    struct Permission {
        // Names the row and its switch ("muteAll" gives "muteAllPermissionRow" and
        // "muteAllPermissionRowSwitch") and singles out the protection row in the loop below.
        // Changing a key therefore changes object names.
        QString key;
        ProfileIcon icon;
        QString title;
        QString subtitle;
        bool ownerOnly;
        std::function<bool()> value;
        std::function<void()> flip;
    };
    // The list order is the order on screen. "muteAll" is inverted: its switch is on when
    // canSendMessage is false, so the default of true shows it off. Protection has no flip here,
    // because it does not simply toggle a field; the loop gives it one that goes through
    // _setMemberProtection().
    const QList<Permission> permissions{
        {u"muteAll"_s, ProfileIcon::bellOff, edit_text::onlyAdminsSendTitle(),
         edit_text::onlyAdminsSendSubtitle(), false, [s] { return !s->canSendMessage; },
         [s] { s->canSendMessage = !s->canSendMessage; }},
        {u"sendMedia"_s, ProfileIcon::photo, edit_text::sendMediaTitle(), edit_text::sendMediaSubtitle(),
         false, [s] { return s->canSendMedia; }, [s] { s->canSendMedia = !s->canSendMedia; }},
        {u"sendLinks"_s, ProfileIcon::link, edit_text::sendLinksTitle(), edit_text::sendLinksSubtitle(),
         false, [s] { return s->canSendLinks; }, [s] { s->canSendLinks = !s->canSendLinks; }},
        {u"addMembers"_s, ProfileIcon::person, edit_text::addMembersTitle(), edit_text::addMembersSubtitle(),
         false, [s] { return s->canAddMembers; }, [s] { s->canAddMembers = !s->canAddMembers; }},
        {u"pinMessages"_s, ProfileIcon::tag, edit_text::pinMessagesTitle(), edit_text::pinMessagesSubtitle(),
         false, [s] { return s->canPinMessages; }, [s] { s->canPinMessages = !s->canPinMessages; }},
        {u"anonymous"_s, ProfileIcon::person, edit_text::anonymousTitle(), edit_text::anonymousSubtitle(),
         true, [s] { return s->allowAnonymous; }, [s] { s->allowAnonymous = !s->allowAnonymous; }},
        {u"forward"_s, ProfileIcon::chat, edit_text::forwardTitle(), edit_text::forwardSubtitle(), true,
         [s] { return s->allowForward; }, [s] { s->allowForward = !s->allowForward; }},
        {u"history"_s, ProfileIcon::file, edit_text::historyTitle(), edit_text::historySubtitle(), true,
         [s] { return s->allowViewHistory; }, [s] { s->allowViewHistory = !s->allowViewHistory; }},
        {u"protection"_s,
         ProfileIcon::block,
         edit_text::protectionTitle(),
         edit_text::protectionSubtitle(),
         false,
         [s] { return s->memberProtection; },
         {}},
    };
    for (const Permission& permission : permissions) {
        QLabel* subtitle = nullptr;
        PanelSwitch* toggle = nullptr;
        QWidget* row = editSwitchRow(permission.key + u"PermissionRow"_s, permission.icon, permission.title,
                                     &subtitle, permission.subtitle, &toggle, card);
        QWidget* divider = card->add(row);
        PermissionRow entry{permission.title, row, toggle, permission.value, permission.flip};
        if (permission.key == u"protection") {
            m_protectionSubtitle = subtitle;
            // Asks for the opposite of the state at the moment of the tap. The coroutine may have
            // to wait, so the value need not have changed when this returns.
            entry.flip = [this] { fireAndForget(_setMemberProtection(!m_state.memberProtection)); };
        }
        // Rows for the owner are collected together with their dividers, so one pass over
        // m_ownerRows can show or hide both. Anonymous, forward and history give six entries. The
        // null check matters only if such a row is ever moved to the top of the card.
        if (permission.ownerOnly) {
            m_ownerRows.append(row);
            if (divider)
                m_ownerRows.append(divider);
        }
        const std::function<void()> flip = entry.flip;
        // `flip` and `permission` are captured by value, since the list and `entry` are gone when
        // this method returns and the taps come later.
        connect(toggle, &PanelSwitch::clicked, this, [this, flip, permission] {
            // The coroutine may still be waiting when flip() returns, so a refresh at this point
            // could show the old value.
            if (permission.key == u"protection") {
                flip();
                return;
            }
            // This only changes the field in m_state; the refresh after it brings the switch in
            // line.
            flip();
            refreshForm();
        });
        // The stored flip of an ordinary row does not refresh the form, so code that calls it
        // through this list has to do so itself.
        m_permissionRows.append(entry);
    }
    return card;
}

QWidget* GroupEditPage::buildDangerCard(QWidget* parent) {
    auto* card = new EditCard(parent);
    // With the new name the selector set by EditCard no longer matches, so the card needs the
    // style sheet below to keep its background and rounded corners.
    card->setObjectName(u"dangerSection"_s);
    card->setStyleSheet(u"QFrame#dangerSection { background: %1; border-radius: 12px; }"_s.arg(
        AppColors::cardFor(parent).name(QColor::HexArgb)));
    auto* row = new QPushButton(card);
    row->setObjectName(u"deleteChatRow"_s);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setIcon(groupEditTrashIcon(editRed(), 22));
    row->setIconSize(QSize(22, 22));
    row->setText(edit_text::gc(isChannel(), edit_text::deleteGroupText(), edit_text::deleteChannelText()));
    row->setMinimumHeight(52);
    row->setStyleSheet(
        u"QPushButton { color: #E53935; border: none; background: transparent; text-align: left; padding-left: 16px; font-size: 16px; }"_s);
    // Deletes nothing by itself; it opens the confirmation, worded for what the chat is at the
    // time of the click.
    connect(row, &QPushButton::clicked, this, [this] { _showDeleteConfirmation(isChannel()); });
    card->add(row);
    return card;
}

}  // namespace zuvaro::app
