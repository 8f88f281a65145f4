// Files chosen from disk, sent side by side, and the dialog for a file over its size limit.
#include "app/features/chat/pages/chat_composer.h"

#include "app/core/theme/app_colors.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/chat/models/chat_item.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/providers/message_media_sender.h"
#include "app/shared/utils/file_picker.h"
#include "framework/async.h"
#include "framework/preferences.h"

#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The warning sign in its light orange circle.
class SizeWarningIcon : public QWidget {
public:
    explicit SizeWarningIcon(QWidget* parent) : QWidget(parent) {
        setObjectName(u"file_size_warning_icon"_s);
        // The size must stay at 64 by 64, because the sign is painted with fixed coordinates for
        // that square.
        setFixedSize(64, 64);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // An alpha of 40 out of 255 is about 16 percent, which makes the circle a light tint of
        // whatever is behind it.
        painter.setBrush(QColor(0xFF, 0x98, 0x00, 40));
        painter.drawEllipse(rect());
        const QColor orange(0xFB, 0x8C, 0x00);
        QPainterPath triangle;
        // The triangle is symmetric about x = 32, the middle of the circle, with 16 px to each
        // side.
        triangle.moveTo(32, 16);
        triangle.lineTo(48, 46);
        triangle.lineTo(16, 46);
        triangle.closeSubpath();
        QPen pen(orange, 3.5);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(triangle);
        // The round cap turns the point below into a round dot; with the default square cap it
        // would be a small square. The pen has to be set again, since the painter keeps its own
        // copy.
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(32, 26), QPointF(32, 36));
        // With a 3.5 px pen the bar ends at 36 + 1.75 = 37.75 and the dot begins at 41.5 - 1.75 =
        // 39.75, so a gap of 2 px stays visible between them.
        painter.drawPoint(QPointF(32, 41.5));
    }
};

QLabel* dialogLabel(const QString& objectName, const QString& text, int pixelSize, bool bold,
                    const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // Without this, QLabel guesses the format and could take some texts for rich text.
    label->setTextFormat(Qt::PlainText);
    // The dialog is 340 px wide with margins of 24 px on both sides, so lines wrap at 292 px.
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(u"color: %1;"_s.arg(color.name()));
    return label;
}

}  // namespace

void ChatComposer::_showFileSizeExceededDialog(qint64 size, qint64 limit, const QString& kind) {
    if (!mounted())
        return;
    // Sizes come in bytes and are shown in units of 1024 * 1024: 31981568 becomes "30.5". The
    // limit is rounded to a whole number, so 20971520 becomes "20".
    const QString s = QString::number(double(size) / 1024.0 / 1024.0, 'f', 1);
    const QString l = QString::number(double(limit) / 1024.0 / 1024.0, 'f', 0);
    auto* dialog = new QDialog(window());
    dialog->setObjectName(u"file_size_exceeded_dialog"_s);
    // Nobody keeps a pointer to the dialog, so it deletes itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->setFixedWidth(340);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(10);
    column->addWidget(new SizeWarningIcon(dialog), 0, Qt::AlignHCenter);
    column->addWidget(dialogLabel(
        u"file_size_title"_s,
        _localizedText(u"This "_s + kind + u" is too large"_s, kind + u"过大"_s, kind + u"過大"_s), 18, true,
        AppColors::textPrimaryFor(this), dialog));
    column->addWidget(dialogLabel(
        u"file_size_detail"_s,
        _localizedText(
            u"Current "_s + kind + u" size is "_s + s + u"MB, exceeding the "_s + l + u"MB limit"_s,
            u"当前"_s + kind + u"大小 "_s + s + u"MB，超出限制 "_s + l + u"MB"_s,
            u"目前"_s + kind + u"大小 "_s + s + u"MB，超出限制 "_s + l + u"MB"_s),
        14, false, AppColors::textSecondaryFor(this), dialog));
    column->addWidget(
        dialogLabel(u"file_size_hint"_s,
                    _localizedText(u"Please choose a smaller "_s + kind + u" or compress it and try again"_s,
                                   u"请选择较小的"_s + kind + u"或进行压缩后重试"_s,
                                   u"請選擇較小的"_s + kind + u"或壓縮後重試"_s),
                    13, false, AppColors::textTertiaryFor(this), dialog));
    column->addSpacing(6);
    auto* ok = new QPushButton(_localizedText(u"Got it"_s, u"我知道了"_s, u"我知道了"_s), dialog);
    ok->setObjectName(u"file_size_ok"_s);
    ok->setCursor(Qt::PointingHandCursor);
    ok->setMinimumHeight(40);
    ok->setStyleSheet(
        u"QPushButton { color: white; background: %1; border: none; border-radius: 10px; "
        u"font-weight: bold; }"_s.arg(AppColors::primaryFor(this).name()));
    // Accepting closes the dialog, which also triggers its deletion.
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addWidget(ok);
    // open(), not exec(): several refused files give several dialogs, one above the other.
    dialog->open();
}

QCoro::Task<> ChatComposer::_pickFile() {
    if (!_ensureCanSendMedia())
        co_return;
    const QPointer<ChatComposer> self(this);
    // Left empty, so no file type is singled out.
    const QStringList anyType;
    // The start folder and the folder remembered below use the same documents entry, so they must
    // be changed together.
    QString folder =
        FilePicker::startFolder(m_container.read(preferencesProvider), FilePicker::PickFolder::documents);
    const QList<FilePicker::PickedFile> picked =
        co_await FilePicker::pickFiles(anyType, {}, std::move(folder));
    // An empty result means that nothing was picked; the remembered folder then stays as it was.
    if (!self || picked.isEmpty())
        co_return;
    // Done before the size checks, so the folder is remembered even if every picked file turns out
    // to be too large.
    FilePicker::rememberPickFolder(self->m_container.read(preferencesProvider),
                                   FilePicker::PickFolder::documents, picked);
    const std::tuple<qint64, qint64, qint64> limits = co_await mediaLimits();
    if (!self)
        co_return;
    const qint64 fileLimit = std::get<2>(limits);
    // Looked up once for all files but tested in the loop after the size check, so oversized files
    // still get their dialog when there is no list. The first file within the limit then ends the
    // loop.
    const QPointer<MessageListNotifier> list = composerMessageList();
    for (const FilePicker::PickedFile& file : picked) {
        if (file.size > fileLimit) {
            if (mounted())
                _showFileSizeExceededDialog(file.size, fileLimit,
                                            _localizedText(u"File"_s, u"文件"_s, u"檔案"_s));
            continue;
        }
        if (!list)
            break;
        // The sends are started one after another without waiting. Both modes are read again for
        // each file.
        fireAndForget(list->media().sendFileMessage(file.path, file.name, activeAnonymousSend(),
                                                    activeBurnAfterRead()));
        // Each accepted file overwrites the preview, so the last one stands. Files refused for
        // their size do not touch it.
        _updateChatListPreview(_localizedText(u"[File]"_s, u"[文件]"_s, u"[檔案]"_s),
                               MessageContentType::file);
    }
    // One signal for the whole pick, sent even if each file was refused.
    if (mounted())
        Q_EMIT messageSent();
}

}  // namespace zuvaro::app
