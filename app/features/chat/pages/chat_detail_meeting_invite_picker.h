#pragma once

#include "app/features/meeting/widgets/meeting_invite_sheet.h"

namespace zuvaro::app {

// The member picker before a group meeting is the meeting's invite sheet in the chat's look:
// its card and colours, no drag handle, and the filled "Start" (invite_start) beside Cancel and
// Skip. It answers the ticked ids in ticking order, an empty list (Skip), or nothing (Cancel,
// or the sheet dismissed).
using MeetingInvitePickerSheet = MeetingInviteSheet;

// The chat's options of that sheet, for a screen that is dark or not.
MeetingInviteSheetOptions chatMeetingInvitePickerOptions(bool dark);

}  // namespace zuvaro::app
