#pragma once
// The state mark of a session or project: a red diamond (approval), an orange disc (waiting for the user), a
// pulsing green ring (working), an indigo square (waiting on others) or a gray bar (paused), centred in 12 × 12.
#include <chrono>
#include <optional>

#include <QWidget>

class QPainter;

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
  // The working ring's pulse `elapsed` after it started: its step, and the time after the start at which it takes
  // the next one.
  struct PulseStep {
    int step = 0;
    std::chrono::milliseconds next{0};
  };
  static PulseStep pulseAt(std::chrono::milliseconds elapsed);
  // How many steps of the working ring were drawn anew since the program started; every other frame of a pulse
  // copies one of them.
  static int ringStepsDrawn();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void startPulse();
  void stopPulse();
  // Moves the pulse on to the frame's time; the ring's step then. The shared frame clock calls it.
  int advancePulse(std::chrono::steady_clock::time_point now);
  std::chrono::steady_clock::time_point nextPulseStep(std::chrono::steady_clock::time_point now) const;
  void draw(QPainter& painter) const;

  GlyphKind kind_;
  qreal size_;
  int pulseStep_ = 0;  // 0: full ring, up to the faded, shrunk end of a pulse
  std::optional<std::chrono::steady_clock::time_point> pulseStart_;
};

}  // namespace murvo
