#pragma once

#include "tests/support/fake_http.h"

#include <QString>

#include <optional>

namespace zuvaro::testing {

class FakeService;
class FakeStore;

// The availability rule both username checks share: 3 to 20 of [A-Za-z0-9_], and a name no
// other user holds ({"available", "message"}). `self`, when given, may keep its own name.
FakeReply usernameAvailabilityReply(const FakeStore& store, const QString& username,
                                    std::optional<qint64> self = std::nullopt);

// POST /user/check-username {"username"} for the signed-in user (the own name is available).
void registerProfileEditorRoutes(FakeService& service);

// Scripts for the check of one name: its answer held until releaseHeldAnswers(), or delayed by
// `delayMs` of the virtual clock. Return the script's id.
int scriptUsernameCheckHold(FakeService& service, const QString& username);
int scriptUsernameCheckDelay(FakeService& service, const QString& username, int delayMs);

}  // namespace zuvaro::testing
