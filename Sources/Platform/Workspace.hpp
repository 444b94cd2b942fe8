#pragma once
// The desktop's side of files and links: open an item or a web address with its default application, show an item
// in the file manager, put a text on the clipboard. The views call it through this interface so that tests can watch
// what they ask for.
#include <string>

namespace murvo {

class Workspace {
 public:
  virtual ~Workspace() = default;
  // Opens the file, folder or web address with the desktop's handler (`xdg-open`, the path as its one argument).
  virtual void open(const std::string& path) = 0;
  // Shows the item selected in the file manager (org.freedesktop.FileManager1), else opens its folder.
  virtual void reveal(const std::string& path) = 0;
  virtual void copyText(const std::string& text) = 0;

  // The real desktop.
  static Workspace& desktop();
};

}  // namespace murvo
