#include "WayfellCore/FolderCache.hpp"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace murvo {

namespace {

// The device and inode of the folder the path names (links followed, as the watch follows them).
std::optional<std::pair<std::uint64_t, std::uint64_t>> folderIdentity(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
  return std::pair{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

FolderWatch::FolderWatch() : notes_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderWatch::~FolderWatch() {
  if (notes_ >= 0) close(notes_);
}

bool FolderWatch::mayHaveChanged(const std::filesystem::path& folder) {
  if (notes_ < 0) return true;
  bool noted = drainNotes();
  if (folder != folder_ || watch_ < 0 || !stillWatched(folder)) {
    watch(folder);
    return true;
  }
  if (noted || ++quietLooks_ > quietLooksTrusted) {
    quietLooks_ = 0;
    return true;
  }
  return false;
}

void FolderWatch::watch(const std::filesystem::path& folder) {
  if (watch_ >= 0) inotify_rm_watch(notes_, watch_);
  drainNotes();
  folder_ = folder;
  quietLooks_ = 0;
  // Taken before the watch is added: a folder put in its place in between shows as another one at the next look.
  watched_ = folderIdentity(folder);
  constexpr std::uint32_t changes = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                                    IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  watch_ = inotify_add_watch(notes_, folder.c_str(), changes);
}

bool FolderWatch::stillWatched(const std::filesystem::path& folder) const {
  return watched_ && folderIdentity(folder) == watched_;
}

bool FolderWatch::drainNotes() {
  alignas(inotify_event) char buffer[4096];
  bool noted = false;
  for (;;) {
    ssize_t length = ::read(notes_, buffer, sizeof buffer);
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) return noted;
    noted = true;
    for (ssize_t at = 0; at < length;) {
      const auto* note = reinterpret_cast<const inotify_event*>(buffer + at);
      // The folder went or moved away, or the kernel dropped notes: watch it afresh at the next look.
      bool watchEnded = note->wd == watch_ && (note->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF));
      if (watchEnded || (note->mask & IN_Q_OVERFLOW)) watch_ = -1;
      at += static_cast<ssize_t>(sizeof(inotify_event) + note->len);
    }
  }
}

}  // namespace murvo
