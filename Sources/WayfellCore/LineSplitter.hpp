#pragma once
// Cuts a byte stream into lines without their "\n", holding at most `maxLine` bytes of an unfinished line: a line
// that grows past it is dropped up to its line feed, keeping only its first `headKept` bytes. The feed's two ends
// (the helper reading commands, the application reading states) both read through it.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace murvo {

class LineSplitter {
 public:
  using LineHandler = std::function<void(std::string_view)>;
  // Gets the kept start of the dropped line.
  using DroppedHandler = std::function<void(std::string_view head)>;

  explicit LineSplitter(std::size_t maxLine, std::size_t headKept = 0) : maxLine_(maxLine), headKept_(headKept) {}
  // Calls `line` for every line the bytes complete, in order, empty lines included; `tooLong`, when given, at the
  // end of every dropped line in its place among them.
  void append(std::string_view bytes, const LineHandler& line, const DroppedHandler& tooLong = nullptr);
  // At the end of the stream: the last line that had no line feed, if it holds anything or was dropped.
  void finish(const LineHandler& line, const DroppedHandler& tooLong = nullptr);
  std::size_t buffered() const { return buffer_.size(); }
  std::size_t dropped() const { return dropped_; }

 private:
  // A line grew too long: only its start stays.
  void keepHead(std::string_view piece);
  void endDropped(const DroppedHandler& tooLong);

  std::size_t maxLine_;
  std::size_t headKept_;
  std::string buffer_;
  bool skipping_ = false;  // inside a line that was too long: everything up to its line feed goes but its head
  std::size_t dropped_ = 0;
};

}  // namespace murvo
