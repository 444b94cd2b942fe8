#pragma once
// The state mark of a session or project: a red diamond (approval), an orange disc (waiting for the user), a
// pulsing green ring (working), an indigo square (waiting on others) or a gray bar (paused), centred in 12 × 12.
#include <QElapsedTimer>
#include <QWidget>

namespace murvo {

enum class GlyphKind { permission, waiting, working, others, paused };

class StateGlyph : public QWidget {
  Q_OBJECT
 public:
  StateGlyph(GlyphKind kind, qreal size, QWidget* parent = nullptr);
  ~StateGlyph() override;

  void setKind(GlyphKind kind);
  GlyphKind kind() const { return kind_; }
  // The ring's pulse runs while a working glyph is shown; it starts afresh each time the glyph is shown.
  bool pulsing() const;

  static constexpr int frame = 12;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void startPulse();
  void stopPulse();
  // Moves the pulse on to now; whether the ring's drawn step changed. The shared frame clock calls it.
  bool advancePulse();

  GlyphKind kind_;
  qreal size_;
  qreal pulse_ = 0;  // 0: full ring, 1: the faded, shrunk end of a pulse
  QElapsedTimer pulseStart_;
};

}  // namespace murvo
