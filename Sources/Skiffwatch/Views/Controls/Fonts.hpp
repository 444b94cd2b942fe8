#pragma once
// The fonts of the panel: the system UI font with DejaVu as fallback, sized in device-independent pixels (the
// sizes the views name), with weights and letter tracking.
#include <QFont>

namespace murvo {

namespace Fonts {

// The system UI font at `pixels` device-independent pixels.
QFont system(qreal pixels, QFont::Weight weight = QFont::Normal, qreal tracking = 0);
// The system's fixed-width font at `pixels`.
QFont monospaced(qreal pixels, QFont::Weight weight = QFont::Normal);

}  // namespace Fonts

}  // namespace murvo
