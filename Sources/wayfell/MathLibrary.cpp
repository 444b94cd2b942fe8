// libm, opened at its first use, in the helper linked the portable way. A hook calls none of its functions, and
// loading it at every start (opening, mapping and binding it, running its start-up code) took about a tenth of a
// hook's page faults. These definitions stand in for the functions the helper and the static libraries linked into
// it (ICU, libstdc++) call, and forward each to glibc's libm.so.6, which every glibc system has. glibc's own
// declarations are included: the definitions must match them.
#include <fenv.h>

#include <cmath>

#include "Base/LazyLibrary.hpp"
#include "Base/Rounding.hpp"

namespace {
constinit murvo::LazyLibrary libm("libm.so.6");
}  // namespace

// glibc declares them `noexcept`; a missing libm gives "not a number" (or FE_TONEAREST, a failed fesetround).
#define MURVO_MATH_FORWARD(Result, name, Parameters, Arguments, failure) \
  MURVO_LAZY_FORWARD(libm, Result, name, Parameters noexcept, Arguments, failure)

constexpr double missing = __builtin_nan("");

MURVO_MATH_FORWARD(double, acos, (double x), (x), missing)
MURVO_MATH_FORWARD(double, asin, (double x), (x), missing)
MURVO_MATH_FORWARD(double, atan, (double x), (x), missing)
MURVO_MATH_FORWARD(double, atan2, (double y, double x), (y, x), missing)
MURVO_MATH_FORWARD(double, cos, (double x), (x), missing)
MURVO_MATH_FORWARD(double, sin, (double x), (x), missing)
MURVO_MATH_FORWARD(void, sincos, (double x, double* sine, double* cosine), (x, sine, cosine), void())
MURVO_MATH_FORWARD(double, tan, (double x), (x), missing)
MURVO_MATH_FORWARD(float, tanhf, (float x), (x), missing)
MURVO_MATH_FORWARD(float, expf, (float x), (x), missing)
MURVO_MATH_FORWARD(double, log, (double x), (x), missing)
MURVO_MATH_FORWARD(double, pow, (double x, double y), (x, y), missing)
MURVO_MATH_FORWARD(double, floor, (double x), (x), missing)
MURVO_MATH_FORWARD(long, lround, (double x), (x), 0)
MURVO_MATH_FORWARD(long long, llround, (double x), (x), 0)
MURVO_MATH_FORWARD(double, fmod, (double x, double y), (x, y), missing)
MURVO_MATH_FORWARD(double, modf, (double x, double* whole), (x, whole), missing)
MURVO_MATH_FORWARD(int, fegetround, (void), (), FE_TONEAREST)
MURVO_MATH_FORWARD(int, fesetround, (int mode), (mode), 1)

// The only function of libm that a status line calls (for its percentages and reset times). Its result is exact and
// takes a few lines, so it is worked out here: loading libm for it took 12 of a status line's 85 page faults.
extern "C" double round(double x) noexcept { return murvo::roundHalfAwayFromZero(x); }
