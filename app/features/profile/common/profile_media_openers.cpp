/*
 * Builds the media list, the viewers and the message search and puts them on the app's router.
 * Each general opener chooses a page type and hands pushClosable a factory for it; pushClosable
 * pushes the route and ties the page's close request to a pop. The channel entries fill in a title
 * or name and call the general openers. The factories hold the container by plain pointer, so it
 * must outlive them.
 */
#include "app/features/profile/common/profile_media_openers.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/services/chat/chat_search_models.h"
#include "app/features/profile/common/media_list_page.h"
#include "app/features/profile/common/profile_media_viewers.h"
#include "app/features/profile/common/search_messages_page.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QPointer>

#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Pushes a page and pops it when its view asks to close while it is on top.
template <typename PageType>
void pushClosable(ProviderContainer& container, const QString& name, bool viewer,
                  std::function<PageType*()> make) {
    router::Router& router = container.read(appRouterProvider);
    const QPointer<router::Router> guard(&router);
    // The builder needs the route's key, which exists only after the push. The shared string is
    // captured empty and filled in at the end of this function; the close handler reads it when
    // the signal comes.
    auto key = std::make_shared<QString>();
    auto builder = [make, guard, key]() -> QWidget* {
        PageType* view = make();
        QObject::connect(view, &PageType::closeRequested, view, [guard, key] {
            // Drops the request if the router is gone, the stack is empty or another page is on
            // top. Without the key check a second close request could pop the page underneath.
            if (!guard || guard->stack().isEmpty() || guard->stack().last().key != *key)
                return;
            guard->pop();
        });
        return view;
    };
    if (viewer) {
        // A see-through page over the route's black barrier, fading in.
        router::Page page;
        page.kind = router::PageKind::fade;
        page.opaque = false;
        page.view = [builder](const router::RouterState&) { return builder(); };
        router.pushPage(name, std::move(page));
    } else {
        pushPageRoute(router, name, builder);
    }
    // Takes the last entry as the page just pushed, so no other push may come between the two.
    if (!router.stack().isEmpty())
        *key = router.stack().last().key;
}

}  // namespace

void openMediaList(ProviderContainer& container, ProfileCopy copy, const QString& chatId, const QString& kind,
                   const QString& title) {
    ProviderContainer* owner = &container;
    pushClosable<MediaListPage>(container, u"chatMediaList"_s, false, [owner, copy, chatId, kind, title] {
        return new MediaListPage(*owner, MediaListCopy::of(copy), chatId, title, kind);
    });
}

void openProfileMediaPreview(ProviderContainer& container, const MediaListCopy& copy,
                             const ChatMediaItem& item) {
    // An item without an address opens nothing and gives no message.
    const std::optional<QString> url = item.mediaUrl();
    if (!url || url->isEmpty())
        return;
    // The address is copied because the factory may run after item is gone.
    const QString address = *url;
    if (item.type == 3) {
        const bool ink = copy.inkProgress;
        pushClosable<profiles::VideoPlayerPage>(container, u"profileVideoPlayer"_s, true, [address, ink] {
            return new profiles::VideoPlayerPage(address, ink);
        });
        return;
    }
    pushClosable<profiles::ImagePreviewPage>(container, u"profileImagePreview"_s, true,
                                             [address] { return new profiles::ImagePreviewPage(address); });
}

void openSearchMessages(ProviderContainer& container, ProfileCopy copy, const QString& id,
                        const QString& name) {
    ProviderContainer* owner = &container;
    pushClosable<SearchMessagesPage>(container, u"profileSearchMessages"_s, false, [owner, copy, id, name] {
        return new SearchMessagesPage(*owner, SearchMessagesCopy::of(copy), id, name);
    });
}

void openChannelMediaList(ProviderContainer& container, const QString& channelId, const QString& kind) {
    openMediaList(container, ProfileCopy::channel, channelId, kind,
                  MediaListCopy::of(ProfileCopy::channel).titleOf(kind));
}

void openChannelMessageSearch(ProviderContainer& container, const QString& channelId, const QString& name) {
    // Trimming serves the test alone: a name of blanks becomes the fallback, while "  abc " is
    // passed on with its blanks, unlike in fallbackUserName.
    const QString shown = name.trimmed().isEmpty() ? pickText(u"Channel"_s, u"频道"_s, u"頻道"_s) : name;
    openSearchMessages(container, ProfileCopy::channel, channelId, shown);
}

}  // namespace zuvaro::app
