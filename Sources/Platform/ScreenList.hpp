#pragma once
// The application's rules on a list of displays, apart from where the list comes from: left-to-right order,
// keys that survive a restart (identical displays told apart by "#1", "#2" …), labels by place, and the
// default choice for arrangement.
#include <QRectF>
#include <set>
#include <string>
#include <vector>

#include "Platform/Screens.hpp"

namespace murvo::ScreenList {

// One display as the system lists it; the primary display comes first.
struct Display {
  std::string baseKey;
  std::string name;
  QRectF frame;
  QRectF visibleFrame;
};

// The display's identity: maker, model and serial number when the display reports a serial number, else the
// name of the connector it is on.
std::string baseKey(const std::string& name, const std::string& manufacturer, const std::string& model,
                    const std::string& serialNumber);
// "Display" / "left", "right" / "left", "center", "right" / "Display 1" … by the number of displays.
std::string position(std::size_t index, std::size_t count);

std::vector<KeyedScreen> keyed(const std::vector<Display>& displays);
std::vector<ScreenInfo> all(const std::vector<Display>& displays);
// The right-most display (the first of the system's list among equal right edges).
std::set<std::string> defaultSelection(const std::vector<Display>& displays);

}  // namespace murvo::ScreenList
