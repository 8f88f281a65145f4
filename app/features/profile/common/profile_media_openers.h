#pragma once
// Where the profiles open the chat media list, its viewers and the message search: each page
// goes on the app's router as an ordinary page (the viewers as see-through pages that fade in)
// and leaves it when it asks to close while it is on top.

#include "app/features/profile/common/profile_media_rules.h"

#include <QString>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

struct ChatMediaItem;

// The media list of `chatId` for `kind` ("media", "file", "link", "voice") in a profile's copy,
// titled `title`.
void openMediaList(ProviderContainer& container, ProfileCopy copy, const QString& chatId, const QString& kind,
                   const QString& title);
// The viewer of one item: the video page for a video (type 3), else the image preview.
void openProfileMediaPreview(ProviderContainer& container, const MediaListCopy& copy,
                             const ChatMediaItem& item);
// The message search of a profile's copy: `id` is the group's or channel's chat id, in the
// user copy the other user's id; `name` is the display name the hint and the opened
// conversation show.
void openSearchMessages(ProviderContainer& container, ProfileCopy copy, const QString& id,
                        const QString& name);

// The channel screen's entries: the media list of a kind under the channel copy's title, and
// the message search (a channel without a name searches as "Channel" / "频道" / "頻道").
void openChannelMediaList(ProviderContainer& container, const QString& channelId, const QString& kind);
void openChannelMessageSearch(ProviderContainer& container, const QString& channelId, const QString& name);

}  // namespace zuvaro::app
