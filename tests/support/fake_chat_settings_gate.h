#pragma once

#include <optional>

namespace zuvaro::testing {

class FakeService;
struct FakeReply;
struct FakeRequest;

// What PUT /api/v1/chat/{id} asks of the caller's membership beside the role (its route runs
// this first): making a chat public that is not, or giving it a new public ID, needs
// "can_set_public_username"; turning "member_protection" on needs "can_enable_member_protection";
// each with an active membership as GET /vip/status reports it for the caller. A refusal is code
// 403 with a message; none when the change needs nothing or the role check is to answer.
std::optional<FakeReply> chatSettingsEntitlementRefusal(FakeService& service, const FakeRequest& request);

}  // namespace zuvaro::testing
