/*
 * Translates two enums to and from text by walking one table per enum, so both directions share
 * the same pairs. An unlisted state becomes "unknown", but an unlisted name becomes the table's
 * first row, so the order of the rows matters.
 */
#include "app/core/services/rtc/rtc_state_names.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace zuvaro::rtc {

namespace {

// A sixth row needs a larger size here. Too few rows still compile, and the rest is filled with
// zero-valued states and empty names.
template <typename State>
using NameTable = std::array<std::pair<State, QStringView>, 5>;

constexpr NameTable<RemoteVideoState> kRemoteVideoStates{{
    {RemoteVideoState::stopped, u"stopped"},
    {RemoteVideoState::starting, u"starting"},
    {RemoteVideoState::decoding, u"decoding"},
    {RemoteVideoState::frozen, u"frozen"},
    {RemoteVideoState::failed, u"failed"},
}};

constexpr NameTable<ConnectionState> kConnectionStates{{
    {ConnectionState::disconnected, u"disconnected"},
    {ConnectionState::connecting, u"connecting"},
    {ConnectionState::connected, u"connected"},
    {ConnectionState::reconnecting, u"reconnecting"},
    {ConnectionState::failed, u"failed"},
}};

template <typename State>
QString nameIn(const NameTable<State>& table, State state) {
    for (const auto& [entry, name] : table) {
        if (entry == state)
            return name.toString();
    }
    return u"unknown"_s;
}

template <typename State>
State stateIn(const NameTable<State>& table, const QString& name) {
    for (const auto& [entry, entryName] : table) {
        if (entryName == name)
            return entry;
    }
    // Matching is case-sensitive: "frozen" gives frozen, while "Frozen" ends here and gives
    // stopped.
    return table.front().first;
}

}  // namespace

QString remoteVideoStateName(RemoteVideoState state) {
    return nameIn(kRemoteVideoStates, state);
}

RemoteVideoState remoteVideoStateFromName(const QString& name) {
    return stateIn(kRemoteVideoStates, name);
}

QString connectionStateName(ConnectionState state) {
    return nameIn(kConnectionStates, state);
}

ConnectionState connectionStateFromName(const QString& name) {
    return stateIn(kConnectionStates, name);
}

}  // namespace zuvaro::rtc
