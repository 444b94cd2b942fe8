/*
 * Joins in buffer_ the lines that span several append calls. Once a line outgrows maxLine_,
 * skipping_ stays set until its line feed, and buffer_ holds no more than the kept head. At that
 * feed the head goes to tooLong and both are reset for the next line. finish does the same for a
 * last line without a feed.
 */
#include "WayfellCore/LineSplitter.hpp"

#include <algorithm>

namespace murvo {

void LineSplitter::keepHead(std::string_view piece) {
  if (buffer_.size() < headKept_) buffer_.append(piece.substr(0, headKept_ - buffer_.size()));
  buffer_.resize(std::min(buffer_.size(), headKept_));
  // Gives back the memory the long line had taken; resizing alone would keep the capacity.
  buffer_.shrink_to_fit();
}

void LineSplitter::endDropped(const DroppedHandler& tooLong) {
  if (tooLong) tooLong(buffer_);
  buffer_.clear();
}

void LineSplitter::append(std::string_view bytes, const LineHandler& line, const DroppedHandler& tooLong) {
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\n');
    std::string_view piece = bytes.substr(0, end);
    if (skipping_) {
      // The rest of a line that was too long.
    } else if (buffer_.size() + piece.size() > maxLine_) {
      // With maxLine 4 and headKept 2, "abc" followed by "de\n" makes 3 + 2 > 4, so "ab" stays as
      // the head.
      keepHead(piece);
      skipping_ = true;
      ++dropped_;
    } else if (end != std::string_view::npos && buffer_.empty()) {
      line(piece);  // the common case: a whole line inside one read, handed on without a copy
    } else {
      buffer_.append(piece);
      if (end != std::string_view::npos) {
        line(buffer_);
        buffer_.clear();
      }
    }
    if (end == std::string_view::npos) return;
    if (skipping_) endDropped(tooLong);
    skipping_ = false;
    bytes.remove_prefix(end + 1);
  }
}

void LineSplitter::finish(const LineHandler& line, const DroppedHandler& tooLong) {
  if (skipping_) {
    endDropped(tooLong);
  } else if (!buffer_.empty()) {
    line(buffer_);
  }
  buffer_.clear();
  skipping_ = false;
}

}  // namespace murvo
