// Renders every shared control in light and dark, English and German, to PNG sheets to look at.
#include <gtest/gtest.h>
#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/FlowLayout.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/StateGlyph.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/WindowHandles.hpp"
#include "Support/ViewSnapshot.hpp"
#include "WayfellCore/L10n.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

// A fixed instant, 10:00 UTC on 2 March 2026, so the ages on the sheet do not depend on when the
// test runs.
const std::chrono::system_clock::time_point galleryNow = std::chrono::sys_days(std::chrono::year{2026} / 3 / 2) + 10h;

// The language is settled when this is called, since the result is a plain QString that does not
// change afterwards. Inside a QObject subclass such as Rows, the same name would find QObject::tr
// instead.
QString tr(std::string_view de, std::string_view en) { return QString::fromStdString(L(de, en)); }

// Puts a widget into its hover look without a mouse by sending it an enter event. No leave event
// follows. Returning the same pointer lets the call sit inside addWidget.
template <typename W>
W* hovered(W* widget) {
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  // sendEvent delivers before it returns and takes no ownership, so the event can live on the
  // stack.
  QApplication::sendEvent(widget, &enter);
  return widget;
}

// A captioned row of a gallery.
class Rows : public QWidget {
 public:
  Rows() {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(12);
  }
  // Returns the inner layout, and the caller appends controls behind the caption.
  QHBoxLayout* row(const QString& caption) {
    auto line = new QHBoxLayout;
    line->setSpacing(10);
    auto label = new TextLabel(caption, &Theme::fg3);
    label->setFont(Fonts::system(11));
    // One width for every caption lines the controls up: each row's first control starts at 96 +
    // 10 = 106.
    label->setFixedWidth(96);
    line->addWidget(label);
    // Gives the line its parent, which also makes the label, added while the line had none, a
    // child of this widget.
    layout_->addLayout(line);
    return line;
  }
  // Call once, after the last control is in: the stretch takes the spare width at the right, and a
  // control added later would land behind it.
  void finish() {
    for (int i = 0; i < layout_->count(); ++i) {
      if (auto line = qobject_cast<QHBoxLayout*>(layout_->itemAt(i)->layout())) line->addStretch();
    }
  }

 private:
  // Owned by the widget, which is its parent.
  QVBoxLayout* layout_;
};

std::unique_ptr<QWidget> controls(const test::Variant&) {
  auto rows = std::make_unique<Rows>();

  auto glyphs = rows->row("StateGlyph");
  for (auto kind :
       {GlyphKind::permission, GlyphKind::waiting, GlyphKind::working, GlyphKind::others, GlyphKind::paused}) {
    glyphs->addWidget(new StateGlyph(kind, 8));
  }

  auto icons = rows->row("IconButton");
  icons->addWidget(new IconButton(24, new SymbolView("folder", 12, &Theme::fg2), {}));
  auto active = new IconButton(24, new SymbolView("line.3.horizontal", 12, &Theme::fg), {});
  active->setActive(true);
  icons->addWidget(active);
  icons->addWidget(hovered(new IconButton(24, new SymbolView("info.circle", 12.5, &Theme::fg2), {})));
  auto resume = new IconButton(28, new SymbolView("play.fill", 9, &Theme::green), {});
  resume->setBackground(&Theme::fill);
  icons->addWidget(resume);
  icons->addWidget(new IconButton(24, new SymbolView("stop.fill", 9.5, &Theme::fg), {}));

  auto pills = rows->row("PillButton");
  pills->addWidget(new PillButton(tr("Alle im breiten Modus", "All in wide mode"), false, {}));
  pills->addWidget(hovered(new PillButton(tr("Fortsetzen", "Resume"), false, {})));
  pills->addWidget(new PillButton(tr("Später", "Later"), true, {}));
  pills->addWidget(hovered(new PillButton(tr("Ausblenden", "Hide"), true, {})));

  auto smalls = rows->row("SmallButton");
  smalls->addWidget(new SmallButton(tr("Öffnen", "Open"), std::string("arrow.up.right"), std::nullopt, {}));
  smalls->addWidget(new SmallButton(tr("Abbrechen", "Cancel"), std::nullopt, std::nullopt, {}));
  smalls->addWidget(new SmallButton(tr("Beenden", "End"), std::string("stop.fill"), &Theme::red, {}));

  auto sections = rows->row("SectionLabel");
  sections->addWidget(new SectionLabel(tr("BRAUCHT DICH", "NEEDS YOU")));
  sections->addWidget(new SectionLabel(tr("Wartet auf andere", "Waiting on others"), &Theme::indigo));
  sections->addWidget(new SectionLabel(tr("PAUSIERT", "PAUSED"), &Theme::urgLabel));

  auto times = rows->row("RelativeTime");
  // The labels measure age against this clock, not the system's. 5 minutes back is 09:55, 3 hours
  // is 07:00 and 72 hours is 10:00 on 27 February.
  auto clock = [] { return galleryNow; };
  // Adding 0min turns the hours into minutes, as the braced list needs a single type.
  for (auto age : {5min, 3h + 0min, 72h + 0min}) {
    auto time = new RelativeTime(galleryNow - age, clock);
    time->setFont(Fonts::system(10));
    times->addWidget(time);
  }

  auto flows = rows->row("FlowLayout");
  for (bool leading : {true, false}) {
    auto box = new QWidget;
    auto flow = new FlowLayout(4, leading, box);
    for (const char* word : {"main.c", "README.md", "src/app", "docs", "https://example.org/x", "make test"}) {
      flow->addWidget(new PillButton(word, false, {}));
    }
    // Asked only once all six words are in, because the height depends on how they wrap at 170.
    box->setFixedSize(170, flow->heightForWidth(170) + 8);  // centred rows show the spare height
    flows->addWidget(box);
  }

  auto grips = rows->row("ResizeGrip");
  auto corner = new QWidget;
  corner->setFixedSize(60, 36);
  auto grip = new ResizeGrip(corner);
  // Placed by hand, as corner has no layout. The fixed size must be set first, since width() and
  // height() are read here.
  grip->move(corner->width() - ResizeGrip::side, corner->height() - ResizeGrip::side);
  grips->addWidget(corner);

  rows->finish();
  return rows;
}

// Every symbol of the map with its name, to judge the glyph chosen for each.
std::unique_ptr<QWidget> symbols(const test::Variant&) {
  auto sheet = std::make_unique<QWidget>();
  sheet->setFixedWidth(900);
  auto flow = new FlowLayout(6, true, sheet.get());
  for (const auto& glyph : Symbols::table()) {
    auto cell = new QWidget;
    auto line = new QHBoxLayout(cell);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(new SymbolView(std::string(glyph.name), 14, &Theme::fg));
    // The length is passed along, so the name need not end in a null character.
    auto name = new TextLabel(QString::fromUtf8(glyph.name.data(), static_cast<int>(glyph.name.size())), &Theme::fg2);
    name->setFont(Fonts::system(10));
    line->addWidget(name);
    line->addStretch();
    // Equal cells form columns, at most four to a line: 4 × 216 = 864 fits in 900, five would need
    // 1080.
    cell->setFixedWidth(216);
    flow->addWidget(cell);
  }
  // The width asked for must match the sheet's fixed width, or the height would belong to a
  // different wrapping.
  sheet->setFixedHeight(flow->heightForWidth(900));
  return sheet;
}

// The state marks large enough to judge their shapes.
std::unique_ptr<QWidget> stateGlyphs(const test::Variant&) {
  auto row = std::make_unique<QWidget>();
  auto line = new QHBoxLayout(row.get());
  line->setSpacing(4);
  // Five kinds at two sizes give ten marks in one line. Nothing here enlarges them.
  for (qreal size : {8.0, 7.0}) {
    for (auto kind :
         {GlyphKind::permission, GlyphKind::waiting, GlyphKind::working, GlyphKind::others, GlyphKind::paused}) {
      line->addWidget(new StateGlyph(kind, size));
    }
  }
  return row;
}

// Checks only that a sheet was written and has a plausible size; how it looks is left to the eye.
void expectSheet(const std::filesystem::path& path) {
  // A failed ASSERT leaves this helper only, which must return void for it, and skips the size
  // checks.
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  QImage image(QString::fromStdString(path.string()));
  // An image that cannot be read is 0 by 0, so it fails here too. The bounds are strict: 100 by 50
  // fails, 101 by 51 passes.
  EXPECT_GT(image.width(), 100);
  EXPECT_GT(image.height(), 50);
}

}  // namespace

// The builder itself is handed over, not a finished widget, so gallery decides when it runs.
TEST(Gallery, SharedControls) { expectSheet(test::gallery("controls", controls)); }

TEST(Gallery, Symbols) { expectSheet(test::gallery("symbols", symbols)); }

TEST(Gallery, StateGlyphsEnlarged) { expectSheet(test::gallery("state-glyphs", stateGlyphs, 6)); }
