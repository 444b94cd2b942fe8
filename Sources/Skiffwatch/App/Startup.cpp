#include "Skiffwatch/App/Startup.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>

#include "Platform/SessionBus.hpp"
#include "WayfellCore/Brand.hpp"

namespace murvo::Startup {

namespace {

const char* const migratedFlag = "migratedFromSkiffwatch";
// The block that parts the heap mapped for the start from the top of the heap (mapHeapForStart).
void* heapFence = nullptr;

QString text(std::string_view value) { return QString::fromUtf8(value.data(), static_cast<int>(value.size())); }

}  // namespace

void chooseWindowSystem() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
}

void nameApplication() {
  QCoreApplication::setOrganizationName(QStringLiteral("dunmerrow"));
  QCoreApplication::setApplicationName(text(Brand::shortName));
  QCoreApplication::setApplicationVersion(text(Brand::version));
}

void protectPreferences(const QString& file) {
  QDir().mkpath(QFileInfo(file).absolutePath());
  // Non-blocking: a named pipe in the file's place must not hold the start.
  int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::fchmod(fd, 0600);
  ::close(fd);
}

void mapHeapForStart(std::size_t bytes) {
  // Blocks just below the 128 KiB from which the allocator maps each block on its own come from the heap, one after
  // the other.
  constexpr std::size_t blockSize = 120 * 1024;
  std::vector<void*> blocks;
  blocks.reserve(bytes / blockSize + 1);
  for (std::size_t given = 0; given < bytes; given += blockSize)
    if (void* block = std::malloc(blockSize)) blocks.push_back(block);
  if (blocks.size() < 2) {
    for (void* block : blocks) std::free(block);
    return;
  }
  std::sort(blocks.begin(), blocks.end(), std::less<void*>());
  auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(blocks.front()) + pageSize - 1) & ~(pageSize - 1);
  std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(blocks.back()) + blockSize) & ~(pageSize - 1);
  // Only a heap that gave the blocks one after the other is mapped: another allocator (a sanitizer's, one preloaded)
  // may have placed them anywhere, with other mappings between them. MADV_POPULATE_WRITE only maps pages in, leaving
  // what they hold; where the kernel lacks it (before 5.14) the pages are faulted in as they are used, as before.
  if (to > from && to - from <= blocks.size() * (blockSize + pageSize))
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  // The last block, shrunk in place to a few bytes that stay allocated for the program's life, keeps the others from
  // joining the top of the heap once freed: the allocator gives a large free top back to the system at once.
  heapFence = std::realloc(blocks.back(), 16);
  blocks.pop_back();
  for (void* block : blocks) std::free(block);
}

void openSystemLog() { openlog("DunmerrowMurvo", LOG_PID | LOG_PERROR, LOG_USER); }

void migrateLegacyDefaults(QSettings& current, const QSettings& legacy) {
  if (current.value(migratedFlag).toBool()) return;
  current.setValue(migratedFlag, true);
  current.sync();
  for (const QString& key : legacy.allKeys())
    if (!current.contains(key)) current.setValue(key, legacy.value(key));
}

QSettings legacyDefaults() { return QSettings(QStringLiteral("dunmerrow"), text(Brand::legacyName)); }

std::array<std::jthread, 2> warmUp() {
  return {std::jthread([] {
            if (sessionBusKnown()) QDBusConnection::sessionBus();
          }),
          std::jthread([] { QFontDatabase::families(); })};
}

}  // namespace murvo::Startup
