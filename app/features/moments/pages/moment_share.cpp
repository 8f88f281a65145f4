// Sharing a post and the notification tiles' relative time.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/features/moments/pages/moment_shared.h"
#include "app/shared/utils/share_service.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/timestamp.h"

#include <QPointer>

#include <chrono>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The view is held through a QPointer because it can be destroyed while the share is awaited. The
// strings and the rectangle come by value, so the coroutine keeps its own copies after the caller
// has returned.
QCoro::Task<void> shareMomentText(QPointer<QWidget> view, QString text, QString subject,
                                  std::optional<QRect> origin) {
    const ShareResult result = co_await ShareService::shareText(text, subject, origin);
    if (result.ok()) {
        co_return;
    }
    // Only a view that is still shown tells of the failure.
    if (view && view->isVisible()) {
        PlainSnackBar::show(view, pickText(u"Unable to share. Please try again later."_s,
                                           u"分享失败，请稍后重试"_s, u"分享失敗，請稍後重試"_s));
    }
}

}  // namespace

QString momentShareContentTypeText(const QWidget*, const Moment& moment) {
    switch (moment.content_type) {
        case MomentContentType::video:
            return pickText(u"shared a video moment"_s, u"分享了一条视频动态"_s, u"分享了一則影片動態"_s);
        case MomentContentType::image:
            return pickText(u"shared a photo moment"_s, u"分享了一组图片动态"_s, u"分享了一組圖片動態"_s);
        // Leaves the switch instead of returning, so the neutral phrase below also serves a value
        // that matches no enumerator.
        case MomentContentType::text:
            break;
    }
    return pickText(u"shared a moment"_s, u"分享了一条动态"_s, u"分享了一則動態"_s);
}

QString buildMomentShareText(const QWidget* view, const Moment& moment) {
    const bool english = AppLocalizations::currentLanguage() == AppLanguage::en;
    QStringList lines;
    // Only English puts a space between name and phrase: "Anna shared a photo moment", but
    // "Anna分享了一组图片动态".
    lines.append(moment.user_name + (english ? u" "_s : QString()) +
                 momentShareContentTypeText(view, moment));
    const QString content = moment.content.trimmed();
    if (!content.isEmpty()) {
        lines.append(content);
    }
    if (!moment.topics.isEmpty()) {
        QStringList tags;
        // Topics share one line, so "tea" and "walk" become "#tea #walk".
        for (const QString& topic : moment.topics) {
            tags.append(u'#' + topic);
        }
        lines.append(tags.join(u' '));
    }
    lines.append(pickText(u"Moment ID: "_s, u"动态ID："_s, u"動態ID："_s) + moment.id);
    return lines.join(u'\n');
}

void shareMoment(QWidget* view, const Moment& moment) {
    // Stays empty for a null or zero-sized view; otherwise it is the view's rectangle in global
    // coordinates.
    std::optional<QRect> origin;
    if (view && !view->size().isEmpty()) {
        origin = QRect(view->mapToGlobal(QPoint(0, 0)), view->size());
    }
    // The text is built before the coroutine is entered, so `moment` need not outlive this call.
    fireAndForget(shareMomentText(QPointer<QWidget>(view), buildMomentShareText(view, moment),
                                  pickText(u"Share Moment"_s, u"分享动态"_s, u"分享動態"_s), origin));
}

QString momentRelativeTime(const QWidget*, const QString& createdAt) {
    if (createdAt.isEmpty()) {
        return {};
    }
    const std::optional<Timestamp> time = Timestamp::parseIso8601(createdAt);
    if (!time) {
        return createdAt;
    }
    using namespace std::chrono;
    // A time ahead of the clock gives a negative difference, which falls under one minute and
    // reads "Just now".
    const auto d = Clock::current().now() - *time;
    // duration_cast drops the remainder: 119 seconds count as 1 minute.
    const qint64 minutes = duration_cast<std::chrono::minutes>(d).count();
    if (minutes < 1) {
        return pickText(u"Just now"_s, u"刚刚"_s, u"剛剛"_s);
    }
    if (minutes < 60) {
        const QString n = QString::number(minutes);
        return pickText(n + u"m ago"_s, n + u"分钟前"_s, n + u"分鐘前"_s);
    }
    const qint64 hours = duration_cast<std::chrono::hours>(d).count();
    if (hours < 24) {
        const QString n = QString::number(hours);
        return pickText(n + u"h ago"_s, n + u"小时前"_s, n + u"小時前"_s);
    }
    // Whole days of 24 hours, not calendar days: 47 hours give 1, 167 give 6, and from 168 hours
    // on the date is shown.
    const qint64 days = hours / 24;
    if (days < 7) {
        const QString n = QString::number(days);
        return pickText(n + u"d ago"_s, n + u"天前"_s, n + u"天前"_s);
    }
    // The date is taken in local time, so near midnight its day can differ from the one written in
    // `createdAt`.
    const DateTimeFields local = time->toLocalFields();
    return QString::number(local.month) + u'-' + QString::number(local.day);
}

}  // namespace zuvaro::app
