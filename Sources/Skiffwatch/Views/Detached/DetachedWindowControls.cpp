#include "Skiffwatch/Views/Detached/DetachedWindowControls.hpp"

namespace murvo {

// Defined here so that the interface's virtual table has one home.
DetachedWindowControls::~DetachedWindowControls() = default;

}  // namespace murvo
