#pragma once
// The path of the helper this build made, relative to the application's folder, for runs from the build tree. It is
// compiled into its own small source: on main.cpp's command line the build folder made every clone in another folder
// compile main.cpp afresh.

namespace murvo {

const char* builtHelper();

}  // namespace murvo
