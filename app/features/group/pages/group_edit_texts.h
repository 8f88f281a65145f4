/*
 * Supplies fixed user-facing strings as small functions that take no arguments, each handing three
 * literals to pickText and returning its result by value. The literals stand in the same order
 * throughout, English, then Simplified Chinese, then Traditional Chinese, and that position alone
 * ties a text to its language. No state is kept here, so the functions can be called in any order,
 * but a QString stored by a caller keeps the language it was fetched in until it is fetched again.
 * Wording that differs between groups and channels comes as pairs of functions, and gc chooses
 * between two texts already fetched. Being inline, the functions can be included from several
 * source files without clashing at link time.
 */
#pragma once
// The texts of the group and channel edit page in the three languages, chosen by the interface
// language when asked for.

#include "app/core/i18n/pick_text.h"

#include <QString>

namespace zuvaro::app::group_edit_texts {

// The group or the channel wording.
inline QString gc(bool channel, const QString& group, const QString& channelText) {
    // Both texts are built before the call, so the unused one is looked up too. For example,
    // gc(true, editGroupTitle(), editChannelTitle()) gives "Edit Channel" and gc(false, ...) gives
    // "Edit Group". The group text comes first, and since both parameters have the same type,
    // swapped arguments would still compile. The result is a QString of its own, so it outlives
    // temporaries passed in.
    return channel ? channelText : group;
}

// QStringLiteral accepts only a string literal and builds its data at compile time, so a text
// computed at run time cannot be put in its place. The compiler must read this source as UTF-8 for
// the Chinese characters to come out right.
inline QString loadingText() {
    return pickText(QStringLiteral("Loading..."), QStringLiteral("加载中..."), QStringLiteral("載入中..."));
}
inline QString editText() {
    return pickText(QStringLiteral("Edit"), QStringLiteral("编辑"), QStringLiteral("編輯"));
}
// The two Chinese texts are alike, yet both are passed, because the place of an argument decides
// which language it serves.
inline QString chatNotFound() {
    return pickText(QStringLiteral("Chat not found"), QStringLiteral("聊天不存在"),
                    QStringLiteral("聊天不存在"));
}
inline QString editGroupTitle() {
    return pickText(QStringLiteral("Edit Group"), QStringLiteral("编辑群组"), QStringLiteral("編輯群組"));
}
inline QString editChannelTitle() {
    return pickText(QStringLiteral("Edit Channel"), QStringLiteral("编辑频道"), QStringLiteral("編輯頻道"));
}
inline QString doneText() {
    return pickText(QStringLiteral("Done"), QStringLiteral("完成"), QStringLiteral("完成"));
}
inline QString saveChangesText() {
    return pickText(QStringLiteral("Save Changes"), QStringLiteral("保存更改"), QStringLiteral("儲存變更"));
}
inline QString groupNameHint() {
    return pickText(QStringLiteral("Group Name"), QStringLiteral("群组名称"), QStringLiteral("群組名稱"));
}
inline QString channelNameHint() {
    return pickText(QStringLiteral("Channel Name"), QStringLiteral("频道名称"), QStringLiteral("頻道名稱"));
}
inline QString descriptionTitle() {
    return pickText(QStringLiteral("Description"), QStringLiteral("简介"), QStringLiteral("簡介"));
}
inline QString descriptionHint() {
    return pickText(QStringLiteral("Add a description..."), QStringLiteral("添加简介..."),
                    QStringLiteral("新增簡介..."));
}
inline QString groupTypeTitle() {
    return pickText(QStringLiteral("Group Type"), QStringLiteral("群组类型"), QStringLiteral("群組類型"));
}
inline QString channelTypeTitle() {
    return pickText(QStringLiteral("Channel Type"), QStringLiteral("频道类型"), QStringLiteral("頻道類型"));
}
inline QString publicGroupText() {
    return pickText(QStringLiteral("Public Group"), QStringLiteral("公开群组"), QStringLiteral("公開群組"));
}
inline QString publicChannelText() {
    return pickText(QStringLiteral("Public Channel"), QStringLiteral("公开频道"), QStringLiteral("公開頻道"));
}
// Names neither groups nor channels, so one text does for both, unlike the public subtitles that
// follow.
inline QString publicLockedSubtitle() {
    return pickText(QStringLiteral("SVIP unlocks public discovery."), QStringLiteral("SVIP 可开启公开搜索"),
                    QStringLiteral("SVIP 可開啟公開搜尋"));
}
// The pair differs in the verb as well as the noun: people join a group but subscribe to a
// channel. Swapping only the noun would therefore give wrong wording, which is why there are two
// complete texts.
inline QString publicGroupSubtitle() {
    return pickText(QStringLiteral("Anyone can search and join this group."),
                    QStringLiteral("任何人都可以搜索并加入此群组"),
                    QStringLiteral("任何人都可以搜尋並加入此群組"));
}
inline QString publicChannelSubtitle() {
    return pickText(QStringLiteral("Anyone can search and subscribe to this channel."),
                    QStringLiteral("任何人都可以搜索并订阅此频道"),
                    QStringLiteral("任何人都可以搜尋並訂閱此頻道"));
}
inline QString privateGroupText() {
    return pickText(QStringLiteral("Private Group"), QStringLiteral("私密群组"), QStringLiteral("私密群組"));
}
inline QString privateChannelText() {
    return pickText(QStringLiteral("Private Channel"), QStringLiteral("私密频道"),
                    QStringLiteral("私密頻道"));
}
// Makes two promises, entry by invitation only and absence from search, which mirror the two
// halves of publicGroupSubtitle. A change to what either setting does has to be carried into both
// texts.
inline QString privateGroupSubtitle() {
    return pickText(QStringLiteral("Only invited users can join, and it cannot be searched."),
                    QStringLiteral("只有被邀请才能加入，不可被搜索"),
                    QStringLiteral("只有被邀請才能加入，無法被搜尋"));
}
inline QString privateChannelSubtitle() {
    return pickText(QStringLiteral("Only invited users can subscribe, and it cannot be searched."),
                    QStringLiteral("只有被邀请才能订阅，不可被搜索"),
                    QStringLiteral("只有被邀請才能訂閱，無法被搜尋"));
}
inline QString groupIdTitle() {
    return pickText(QStringLiteral("Group ID"), QStringLiteral("群组号"), QStringLiteral("群組號"));
}
inline QString channelIdTitle() {
    return pickText(QStringLiteral("Channel ID"), QStringLiteral("频道号"), QStringLiteral("頻道號"));
}
// The Chinese versions repeat the exact term used by groupIdTitle, so that the explanation can be
// matched to its heading. Rename the two together.
inline QString groupIdExplanation() {
    return pickText(QStringLiteral("After setting a group ID, others can find your group by searching it."),
                    QStringLiteral("设置群组号后，其他人可以通过搜索群组号找到您的群组。"),
                    QStringLiteral("設定群組號後，其他人可以透過搜尋群組號找到您的群組。"));
}
inline QString channelIdExplanation() {
    return pickText(
        QStringLiteral("After setting a channel ID, others can find your channel by searching it."),
        QStringLiteral("设置频道号后，其他人可以通过搜索频道号找到您的频道。"),
        QStringLiteral("設定頻道號後，其他人可以透過搜尋頻道號找到您的頻道。"));
}
// Only describes the rule; nothing is checked here. By this text "my_group" with 8 characters
// fits, while "abcd" with 4 is too short. The limits are written out in each language, so a new
// range means editing all three literals, and usernameTooShort as well if the lower bound moves.
inline QString publicIdHint() {
    return pickText(QStringLiteral("Use 5-32 characters. Letters, numbers, and underscores only."),
                    QStringLiteral("长度为 5-32 个字符，只能包含字母、数字和下划线。"),
                    QStringLiteral("長度為 5-32 個字元，只能包含字母、數字和底線。"));
}
inline QString publicIdLockedHint() {
    return pickText(QStringLiteral("SVIP unlocks public group and channel IDs."),
                    QStringLiteral("SVIP 可设置公开群号和频道号。"),
                    QStringLiteral("SVIP 可設定公開群號和頻道號。"));
}
// The 5 is the same lower bound that publicIdHint states, and it is typed separately in each
// language.
inline QString usernameTooShort() {
    return pickText(QStringLiteral("Username must be at least 5 characters"),
                    QStringLiteral("用户名至少需要 5 个字符"), QStringLiteral("使用者名稱至少需要 5 個字元"));
}
// States a condition that publicIdHint leaves out. "1group" and "_team" have permitted characters
// and lengths of 6 and 5, yet neither starts with a letter.
inline QString usernameNeedsLetter() {
    return pickText(QStringLiteral("Username must start with a letter"),
                    QStringLiteral("用户名必须以字母开头"), QStringLiteral("使用者名稱必須以字母開頭"));
}
inline QString usernameTaken() {
    return pickText(QStringLiteral("This username is already taken"), QStringLiteral("此用户名已被占用"),
                    QStringLiteral("此使用者名稱已被佔用"));
}
inline QString linkCopied() {
    return pickText(QStringLiteral("Link copied"), QStringLiteral("链接已复制"),
                    QStringLiteral("連結已複製"));
}
inline QString joinSettingsTitle() {
    return pickText(QStringLiteral("Join Settings"), QStringLiteral("加入设置"), QStringLiteral("加入設定"));
}
inline QString subscriptionSettingsTitle() {
    return pickText(QStringLiteral("Subscription Settings"), QStringLiteral("订阅设置"),
                    QStringLiteral("訂閱設定"));
}
inline QString joinApprovalTitle() {
    return pickText(QStringLiteral("Join requests require approval"), QStringLiteral("加入需要审批"),
                    QStringLiteral("加入需要審批"));
}
inline QString subscribeApprovalTitle() {
    return pickText(QStringLiteral("Subscription requires approval"), QStringLiteral("订阅需要审批"),
                    QStringLiteral("訂閱需要審批"));
}
// Names admins and the owner as those who approve, while the channel counterpart names admins
// only, in all three languages. The two are therefore not the same sentence with another noun.
inline QString joinApprovalSubtitle() {
    return pickText(QStringLiteral("New members need approval from an admin or the owner to join."),
                    QStringLiteral("新成员需要管理员或群主批准才能加入"),
                    QStringLiteral("新成員需要管理員或群主批准才能加入"));
}
inline QString subscribeApprovalSubtitle() {
    return pickText(QStringLiteral("New subscribers need admin approval to subscribe."),
                    QStringLiteral("新订阅者需要管理员批准才能订阅此频道"),
                    QStringLiteral("新訂閱者需要管理員批准才能訂閱此頻道"));
}
inline QString permissionsTitle() {
    return pickText(QStringLiteral("Permissions"), QStringLiteral("权限设置"), QStringLiteral("權限設定"));
}
inline QString deleteGroupText() {
    return pickText(QStringLiteral("Delete Group"), QStringLiteral("删除群组"), QStringLiteral("刪除群組"));
}
inline QString deleteChannelText() {
    return pickText(QStringLiteral("Delete Channel"), QStringLiteral("删除频道"), QStringLiteral("刪除頻道"));
}
inline QString albumText() {
    return pickText(QStringLiteral("Album"), QStringLiteral("相册"), QStringLiteral("相簿"));
}
inline QString removePhotoText() {
    return pickText(QStringLiteral("Remove Photo"), QStringLiteral("删除照片"), QStringLiteral("刪除照片"));
}
inline QString cancelText() {
    return pickText(QStringLiteral("Cancel"), QStringLiteral("取消"), QStringLiteral("取消"));
}
inline QString cropGroupAvatarTitle() {
    return pickText(QStringLiteral("Crop Group Avatar"), QStringLiteral("裁剪群组头像"),
                    QStringLiteral("裁剪群組頭像"));
}
inline QString cropChannelAvatarTitle() {
    return pickText(QStringLiteral("Crop Channel Avatar"), QStringLiteral("裁剪频道头像"),
                    QStringLiteral("裁剪頻道頭像"));
}
// Tells the user that uploading and applying are separate steps, and that the new picture takes
// effect only after saving. The second half would mislead if an upload were ever applied at once.
inline QString avatarUploaded() {
    return pickText(QStringLiteral("Avatar uploaded. Save to apply the change."),
                    QStringLiteral("头像已上传，请保存以生效"), QStringLiteral("頭像已上傳，請儲存後生效"));
}
inline QString avatarUploadFailed() {
    return pickText(QStringLiteral("Failed to upload avatar"), QStringLiteral("上传头像失败"),
                    QStringLiteral("上傳頭像失敗"));
}
// A general message that does not say what was being uploaded; avatarUploadFailed is the specific
// one.
inline QString uploadFailed() {
    return pickText(QStringLiteral("Upload failed"), QStringLiteral("上传失败"), QStringLiteral("上傳失敗"));
}
inline QString publicIdsPrompt() {
    return pickText(QStringLiteral("Activate SVIP to set public IDs."),
                    QStringLiteral("开通 SVIP 后可设置公开群号和公开频道"),
                    QStringLiteral("開通 SVIP 後可設定公開群號和公開頻道"));
}
inline QString publicGroupsPrompt() {
    return pickText(QStringLiteral("Activate SVIP to make groups public."),
                    QStringLiteral("开通 SVIP 后可设置公开群组"),
                    QStringLiteral("開通 SVIP 後可設定公開群組"));
}
inline QString publicChannelsPrompt() {
    return pickText(QStringLiteral("Activate SVIP to make channels public."),
                    QStringLiteral("开通 SVIP 后可设置公开频道"),
                    QStringLiteral("開通 SVIP 後可設定公開頻道"));
}
// The Chinese texts contain the wording of protectionTitle, so the prompt and the setting should
// be renamed together.
inline QString protectionPrompt() {
    return pickText(QStringLiteral("Activate SVIP to protect the member list."),
                    QStringLiteral("开通 SVIP 后可开启群成员保护"),
                    QStringLiteral("開通 SVIP 後可開啟群成員保護"));
}
// The Chinese labels mean "go and activate", so this belongs with the SVIP prompts and will not do
// as a general word for opening something.
inline QString openVipText() {
    return pickText(QStringLiteral("Open"), QStringLiteral("去开通"), QStringLiteral("去開通"));
}
// Works the opposite way to the permissions after it: turning this on takes a right away from
// ordinary members, while turning on sending media or links, adding members or pinning grants one.
inline QString onlyAdminsSendTitle() {
    return pickText(QStringLiteral("Only admins can send messages"), QStringLiteral("全员禁言"),
                    QStringLiteral("全員禁言"));
}
inline QString onlyAdminsSendSubtitle() {
    return pickText(QStringLiteral("Only admins and the owner can send messages."),
                    QStringLiteral("开启后仅管理员和创建者可发言"),
                    QStringLiteral("開啟後僅管理員和建立者可發言"));
}
inline QString sendMediaTitle() {
    return pickText(QStringLiteral("Send Media"), QStringLiteral("发送媒体"), QStringLiteral("傳送媒體"));
}
inline QString sendMediaSubtitle() {
    return pickText(QStringLiteral("Members can send images, videos, and files."),
                    QStringLiteral("成员可以发送图片、视频和文件"),
                    QStringLiteral("成員可以傳送圖片、影片和檔案"));
}
inline QString sendLinksTitle() {
    return pickText(QStringLiteral("Send Links"), QStringLiteral("发送链接"), QStringLiteral("傳送連結"));
}
inline QString sendLinksSubtitle() {
    return pickText(QStringLiteral("Members can send link previews."), QStringLiteral("成员可以发送链接预览"),
                    QStringLiteral("成員可以傳送連結預覽"));
}
inline QString addMembersTitle() {
    return pickText(QStringLiteral("Add Members"), QStringLiteral("添加成员"), QStringLiteral("新增成員"));
}
inline QString addMembersSubtitle() {
    return pickText(QStringLiteral("Members can invite other people to join."),
                    QStringLiteral("成员可以邀请其他人加入"), QStringLiteral("成員可以邀請其他人加入"));
}
inline QString pinMessagesTitle() {
    return pickText(QStringLiteral("Pin Messages"), QStringLiteral("置顶消息"), QStringLiteral("置頂訊息"));
}
// Speaks of regular members only, so it makes no statement about what admins may pin.
inline QString pinMessagesSubtitle() {
    return pickText(QStringLiteral("Allow regular members to pin messages."),
                    QStringLiteral("允许普通成员置顶消息"), QStringLiteral("允許普通成員置頂訊息"));
}
inline QString anonymousTitle() {
    return pickText(QStringLiteral("Allow anonymous messages"), QStringLiteral("允许匿名发言"),
                    QStringLiteral("允許匿名發言"));
}
inline QString anonymousSubtitle() {
    return pickText(QStringLiteral("Members can send messages anonymously in this group."),
                    QStringLiteral("开启后成员可以用匿名身份在群里发消息"),
                    QStringLiteral("開啟後成員可以用匿名身份在群裡發消息"));
}
inline QString forwardTitle() {
    return pickText(QStringLiteral("Allow forwarding group messages"), QStringLiteral("允许转发本群消息"),
                    QStringLiteral("允許轉發本群訊息"));
}
// Describes the off state, because the title already says what on means. The limit it announces
// applies to regular members, and the Chinese versions add that it concerns forwarding to other
// chats.
inline QString forwardSubtitle() {
    return pickText(QStringLiteral("When off, regular members cannot forward messages from this group."),
                    QStringLiteral("关闭后普通成员不能把本群消息转发到其他会话"),
                    QStringLiteral("關閉後普通成員不能把本群訊息轉發到其他會話"));
}
inline QString historyTitle() {
    return pickText(QStringLiteral("History"), QStringLiteral("历史消息"), QStringLiteral("歷史訊息"));
}
// Also worded for the off state. A regular member who joins at 12:00 would, by this text, see a
// message sent at 12:01 but not one from 11:59.
inline QString historySubtitle() {
    return pickText(QStringLiteral("When off, new regular members only see messages sent after they joined."),
                    QStringLiteral("关闭后，新进群的普通成员只能查看入群后的消息"),
                    QStringLiteral("關閉後，新進群的普通成員只能查看入群後的訊息"));
}
inline QString protectionTitle() {
    return pickText(QStringLiteral("Protect Member List"), QStringLiteral("群成员保护"),
                    QStringLiteral("群成員保護"));
}
// Covers two effects on regular members: a list cut down to admins and the owner, and profiles
// that cannot be opened. Here on is the restrictive state, unlike forwarding and history, where
// off is.
inline QString protectionSubtitle() {
    return pickText(
        QStringLiteral("Regular members can only see admins and the owner, and cannot open member profiles."),
        QStringLiteral("开启后普通成员只能看到管理员和群主，且无法点开成员资料"),
        QStringLiteral("開啟後普通成員只能看到管理員和群主，且無法打開成員資料"));
}
inline QString protectionLockedSubtitle() {
    return pickText(QStringLiteral("SVIP can hide the regular member list."),
                    QStringLiteral("SVIP 可隐藏普通成员列表"), QStringLiteral("SVIP 可隱藏普通成員列表"));
}
inline QString nameEmpty() {
    return pickText(QStringLiteral("Name cannot be empty"), QStringLiteral("名称不能为空"),
                    QStringLiteral("名稱不能為空"));
}
inline QString savedText() {
    return pickText(QStringLiteral("Saved"), QStringLiteral("已保存"), QStringLiteral("已儲存"));
}
inline QString saveFailed() {
    return pickText(QStringLiteral("Failed to save"), QStringLiteral("保存失败"), QStringLiteral("儲存失敗"));
}
// Warns of the loss of messages and members and that it is final. The channel question differs
// only in the noun in each language, so edit the two side by side.
inline QString deleteGroupQuestion() {
    return pickText(
        QStringLiteral("Delete this group? All messages and members will be removed. This cannot be undone."),
        QStringLiteral("确定要删除此群组吗？所有消息和成员将被清除，此操作不可撤销。"),
        QStringLiteral("確定要刪除此群組嗎？所有訊息和成員將被清除，此操作無法撤銷。"));
}
inline QString deleteChannelQuestion() {
    return pickText(
        QStringLiteral(
            "Delete this channel? All messages and members will be removed. This cannot be undone."),
        QStringLiteral("确定要删除此频道吗？所有消息和成员将被清除，此操作不可撤销。"),
        QStringLiteral("確定要刪除此頻道嗎？所有訊息和成員將被清除，此操作無法撤銷。"));
}
inline QString deleteText() {
    return pickText(QStringLiteral("Delete"), QStringLiteral("删除"), QStringLiteral("刪除"));
}
// The Chinese texts say "disband" rather than "delete" and do not mention a group, so only the
// English one names what failed.
inline QString deleteGroupFailed() {
    return pickText(QStringLiteral("Failed to delete group"), QStringLiteral("解散失败"),
                    QStringLiteral("解散失敗"));
}
// Extends deleteGroupFailed with advice to try again, and suits failures where a retry makes
// sense.
inline QString deleteGroupError() {
    return pickText(QStringLiteral("Failed to delete group. Please try again."),
                    QStringLiteral("解散失败，请重试"), QStringLiteral("解散失敗，請重試"));
}
// Ends with a colon and a space in all three languages, so a reason can be appended directly:
// adding "timeout" gives "Failed to delete channel: timeout". Trimming the space would run the two
// together.
inline QString deleteChannelErrorPrefix() {
    return pickText(QStringLiteral("Failed to delete channel: "), QStringLiteral("解散失败: "),
                    QStringLiteral("解散失敗: "));
}
// Differs from chatNotFound in meaning: that text says the chat does not exist, while this one
// reports a failed load that may succeed on another try.
inline QString detailsNotLoaded() {
    return pickText(QStringLiteral("Failed to load chat details. Please try again."),
                    QStringLiteral("加载聊天信息失败，请重试"), QStringLiteral("載入聊天資訊失敗，請重試"));
}

}  // namespace zuvaro::app::group_edit_texts
