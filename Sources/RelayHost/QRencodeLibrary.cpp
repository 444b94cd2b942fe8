// libqrencode, opened when a pairing link is drawn as a QR code (the helper's `pair`, the pairing sheet). Without it
// no code is drawn, and the link is still printed as text.
#include <qrencode.h>

#include "Base/LazyLibrary.hpp"

namespace {
constinit murvo::LazyLibrary libqrencode("libqrencode.so.4");
}  // namespace

MURVO_LAZY_FORWARD(libqrencode, QRcode*, QRcode_encodeData,
                   (int size, const unsigned char* data, int version, QRecLevel level), (size, data, version, level),
                   nullptr)
MURVO_LAZY_FORWARD(libqrencode, void, QRcode_free, (QRcode * code), (code), void())
