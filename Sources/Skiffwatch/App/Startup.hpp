#pragma once
// What runs before the application's windows: the heap the start fills, the X11 platform choice, the names that place
// the preferences file and its permissions, the one-time copy of the former application's preferences, and the system
// log.
#include <array>
#include <cstddef>
#include <thread>

#include <QSettings>

namespace murvo::Startup {

// Runs on X11 (XWayland on a Wayland session) so the panel can be placed, unless the user chose a platform.
void chooseWindowSystem();
// The organisation and application names that place the preferences file.
void nameApplication();
// Makes the preferences file private (0600) before anything is written to it, as the records are: it names the
// user's project folders. Qt keeps the permissions of the file it replaces on saving, so they hold from then on.
void protectPreferences(const QString& file);
// Maps `bytes` of heap in one system call, for the allocations of the start to come. The start fills some megabytes
// of heap, and each page first touched is a fault of its own: on a virtual machine that costs ten times what a page
// mapped in bulk does (14 against 1.3 microseconds on the one the benchmarks run on). The memory goes back to the
// allocator as one free block, which it uses before growing the heap.
void mapHeapForStart(std::size_t bytes);
// Diagnostics to the system log, and to standard error for whoever started the program.
void openSystemLog();
// Copies each key of the former application's preferences that the current ones lack, once per user: the
// flag "migratedFromSkiffwatch" is set before anything is copied.
void migrateLegacyDefaults(QSettings& current, const QSettings& legacy);
// The former application's preferences file.
QSettings legacyDefaults();
// Connects to the session bus (where there is one) and fills Qt's font database, each on a thread of its own, while
// the main thread makes the model and the panel: the tray's question to the bus and the first text measured would
// otherwise wait for them. Needs the application object; each thread is joined when the one returned for it goes.
std::array<std::jthread, 2> warmUp();

}  // namespace murvo::Startup
