#include "WayfellCore/Brand.hpp"

namespace murvo::Brand {
// The build reads it from here (murvo_brand in CMakeLists.txt) for the package's name and documents.
const std::string_view version = "0.17.0";
}  // namespace murvo::Brand
