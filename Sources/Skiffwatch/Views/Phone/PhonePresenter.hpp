#pragma once
// What the phone settings section and the pair-a-phone sheet show, as pure functions: the cloud link's and the
// relay's status lines and colours, the cloud data's deletion line, a phone's platform and last-seen lines, which rows
// are shown, and the sheet's texts per phase.
#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "Skiffwatch/Model/CloudBridge.hpp"
#include "Skiffwatch/Model/RelayBridge.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"
#include "WayfellCore/Config.hpp"

namespace murvo::PhoneTexts {

struct Line {
  std::string text;
  ThemeColor color = &Theme::fg2;
  friend bool operator==(const Line&, const Line&) = default;
};

std::string header();
// The cloud link: its switch, and the line under it that says why it cannot be on here.
std::string cloudSwitch();
std::string noCloudAccount();
// The cloud link's state, and on a second line when the phone app was last open.
Line cloudStatus(const CloudBridge::Status& status, const std::optional<Instant>& phoneSeen, Instant now);
// The row that deletes the cloud data, its confirmation, and the state of a deletion (none: no line).
std::string cloudDataLabel();
std::string deleteButton();
std::string deleteTitle();
std::string deleteMessage();
std::string deleteConfirm();
std::optional<Line> deletionLine(const std::optional<CloudBridge::Deletion>& deletion);
std::string relayTitle();
// "Connected · sent …" in green, "Problem: …" in orange, else "Connecting to the relay …".
Line relayStatus(const RelayBridge::Status& status, Instant now);
std::string noPhoneYet();
// "android" → "Android", "ios" → "iPhone" in any case; anything else as stored.
std::string platformLabel(const std::string& platform);
// "Pixel · Android"
std::string phoneTitle(const RelaySetup::Device& device);
std::string lastSeenLine(const std::map<std::string, Instant>& lastSeen, const std::string& deviceId, Instant now);
// The field of the relay service's address; the pair-a-phone sheet says to fill it in when no relay can be reached.
std::string relayAddressLabel();
std::string noRelay();
std::string pairButton();
std::string removeButton();
std::string removeTitle(const std::string& name);
std::string removeMessage();
std::string cancel();

// The permission, push and keep-awake switches: shown while the cloud link is on or a phone is paired.
bool showsPhoneGroup(const MobileSettings& settings, bool hasDevices);
std::string startStopSwitch();
std::string repliesSwitch();
std::string pushSwitch();
std::string awaySwitch();
std::string detailsSwitch();
std::string detailsCaption();
std::string keepAwakeSwitch();
std::string keepAwakeCaption();
std::string footer();

}  // namespace murvo::PhoneTexts
