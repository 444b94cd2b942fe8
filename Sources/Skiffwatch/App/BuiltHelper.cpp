/*
 * Hands out the helper path that the build supplies as a macro.
 */
#include "Skiffwatch/App/BuiltHelper.hpp"

namespace murvo {

const char* builtHelper() { return MURVO_BUILT_HELPER; }

}  // namespace murvo
