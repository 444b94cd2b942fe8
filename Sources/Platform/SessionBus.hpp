#pragma once
// The user's session bus, asked for only when one is known: named in the environment or at its usual place in the
// runtime folder. Without one, asking would make the bus library try to start a daemon of its own (autolaunch)
// from the thread that asks.
#include <QDBusConnection>

namespace murvo {

bool sessionBusKnown();
// The session bus, or a connection that is not connected when none is known.
QDBusConnection knownSessionBus();

}  // namespace murvo
