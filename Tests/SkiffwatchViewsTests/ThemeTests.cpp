/*
 * Checks the colour tables and the rules that choose between them. The palette tests compare both
 * Theme variants with one table of expected values, then check how views find their palette
 * through their ancestors and how disabled controls fade. The switching test drives the
 * process-wide Appearance object, so it sets a scheme before it looks and puts "system" back at
 * the end. The last test needs no widgets: it runs resolveColorScheme over a table of settings,
 * portal values and window colours.
 */
#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QLabel>
#include <QSignalSpy>

#include "Skiffwatch/Views/Controls/ColorScheme.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"

using namespace murvo;

namespace {

// One row of the expected palette. The field is a member pointer, so the same row reads its colour
// from the light and from the dark Theme.
struct Swatch {
  const char* name;
  ThemeColor field;
  // Colours are written without alpha, as 0xRRGGBB; the opacity beside them, from 0 to 1, carries
  // it.
  QRgb light;
  double lightOpacity;
  QRgb dark;
  double darkOpacity;
};

// The palette as designed: colour and opacity of every field in both variants.
const Swatch swatches[] = {
    {"bg", &Theme::bg, 0xFFFFFF, 1, 0x262628, 0.94},
    {"bgSolid", &Theme::bgSolid, 0xFFFFFF, 1, 0x262628, 1},
    {"pop", &Theme::pop, 0xFFFFFF, 1, 0x303032, 0.98},
    {"card", &Theme::card, 0xFFFFFF, 1, 0xFFFFFF, 0.07},
    {"well", &Theme::well, 0x000000, 0.035, 0xFFFFFF, 0.05},
    {"fg", &Theme::fg, 0x1D1D1F, 1, 0xF2F2F7, 1},
    {"fg2", &Theme::fg2, 0x48484A, 1, 0xC7C7CC, 1},
    {"fg3", &Theme::fg3, 0x6E6E73, 1, 0x98989D, 1},
    {"inv", &Theme::inv, 0xFFFFFF, 1, 0x1C1C1E, 1},
    {"line", &Theme::line, 0x000000, 0.10, 0xFFFFFF, 0.10},
    {"edge", &Theme::edge, 0x000000, 0.20, 0xFFFFFF, 0.16},
    {"fill", &Theme::fill, 0x000000, 0.055, 0xFFFFFF, 0.08},
    {"fillH", &Theme::fillH, 0x000000, 0.09, 0xFFFFFF, 0.14},
    {"red", &Theme::red, 0xD70015, 1, 0xFF6961, 1},
    {"onRed", &Theme::onRed, 0xFFFFFF, 1, 0x1C1C1E, 1},
    {"orange", &Theme::orange, 0xC93400, 1, 0xFFB340, 1},
    {"green", &Theme::green, 0x248A3D, 1, 0x30D158, 1},
    {"indigo", &Theme::indigo, 0x5856D6, 1, 0xA5A3FF, 1},
    {"gray", &Theme::gray, 0x8E8E93, 1, 0x98989D, 1},
    {"urgTint", &Theme::urgTint, 0xC93400, 0.075, 0xFFB340, 0.08},
    {"urgLabel", &Theme::urgLabel, 0x8A3A10, 1, 0xFFCF85, 1},
    {"redTint", &Theme::redTint, 0xD70015, 0.07, 0xFF6961, 0.14},
    {"orangeTint", &Theme::orangeTint, 0xC93400, 0.1, 0xFFB340, 0.14},
    {"toast", &Theme::toast, 0x1D1D1F, 1, 0xF2F2F7, 1},
    {"onToast", &Theme::onToast, 0xFFFFFF, 1, 0x1C1C1E, 1},
    {"link", &Theme::link, 0x0066CC, 1, 0x4DA3FF, 1},
};

void expectColor(const QColor& color, QRgb rgb, double opacity, const std::string& what) {
  // QColor::rgb() sets the top byte to 0xFF, so it is masked off before comparing with the table's
  // six digits.
  EXPECT_EQ(color.rgb() & 0xFFFFFF, rgb) << what;
  // The tolerance is one step of QColor's 16-bit alpha. An opacity of 0.94 rounded to 8 bits would
  // be 240/255, about 0.9412, and fail.
  EXPECT_NEAR(color.alphaF(), opacity, 1.0 / 65535) << what;
}

}  // namespace

TEST(Theme, BothPalettesHoldTheDesignedColours) {
  // Counts the fields by size, so a colour added to Theme stops the build until the table and both
  // counts of 26 are raised.
  static_assert(sizeof(Theme) == 26 * sizeof(QColor), "every palette field is listed in the table");
  ASSERT_EQ(std::size(swatches), 26u);
  for (const Swatch& s : swatches) {
    expectColor(Theme::light().*s.field, s.light, s.lightOpacity, std::string("light ") + s.name);
    expectColor(Theme::dark().*s.field, s.dark, s.darkOpacity, std::string("dark ") + s.name);
  }
}

TEST(Theme, ToastIsTheInverseOfTheSurfaceAndGrayMeetsFg3OnlyInDark) {
  for (const Theme* t : {&Theme::light(), &Theme::dark()}) {
    EXPECT_EQ(t->toast, t->fg);
    EXPECT_EQ(t->onToast, t->inv);
  }
  // Dark has 0x98989D for both, while light has 0x8E8E93 for gray and 0x6E6E73 for fg3.
  EXPECT_EQ(Theme::dark().gray, Theme::dark().fg3);
  EXPECT_NE(Theme::light().gray, Theme::light().fg3);
  EXPECT_EQ(Theme::forScheme(ColorScheme::dark).bg, Theme::dark().bg);
  EXPECT_EQ(Theme::forScheme(ColorScheme::light).bg, Theme::light().bg);
}

TEST(Theme, ViewsOutsideAThemedAncestorSeeTheLightPalette) {
  QWidget loose;
  QLabel child(&loose);
  // Addresses are compared, not colours: the fallback must be the shared light palette itself,
  // also for a null widget.
  EXPECT_EQ(&Theme::of(&child), &Theme::light());
  EXPECT_EQ(&Theme::of(nullptr), &Theme::light());
}

TEST(Theme, ADisabledControlKeepsTheSchemesSurfacesAndOnlyItsTextFades) {
  for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
    QPalette palette = qtPalette(*theme);
    // QPalette keeps separate colours for each group, so the disabled group has to be checked
    // apart from the active one.
    for (auto role : {QPalette::Button, QPalette::Window, QPalette::Base})
      EXPECT_EQ(palette.color(QPalette::Disabled, role), palette.color(QPalette::Active, role)) << role;
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::ButtonText), theme->fg3);
  }
}

// The summed opacity of all pixels of a symbol drawn by its view.
double coverage(SymbolView& symbol) {
  QImage image(symbol.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  symbol.render(&image, {}, {}, QWidget::DrawChildren);  // without the window's background
  double sum = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) sum += qAlpha(image.pixel(x, y));
  return sum;
}

TEST(Theme, ASymbolOfAButtonThatCannotBeUsedFades) {
  QWidget button;
  // The button is the symbol's parent: it deletes the symbol and passes its enabled state down.
  auto symbol = new SymbolView("folder", 12, &Theme::fg2, &button);
  symbol->resize(20, 20);
  double enabled = coverage(*symbol);
  button.setEnabled(false);
  ASSERT_FALSE(symbol->isEnabled());
  double disabled = coverage(*symbol);
  EXPECT_GT(enabled, 0);
  // Both drawings have the same shape and size, so the ratio of their sums leaves just the fading
  // factor.
  EXPECT_NEAR(disabled / enabled, disabledOpacity, 0.05);
}

TEST(Theme, ThemedHandsItsSchemeDownAndSwitchesWithTheApplication) {
  Appearance& appearance = Appearance::shared();
  appearance.apply("light");
  auto content = new QWidget;
  // Two levels below the content, so the scheme has to reach more than direct children.
  auto grandchild = new QLabel(new QWidget(content));
  Themed themed(content);
  EXPECT_EQ(&Theme::of(grandchild), &Theme::light());

  // Connected after the first apply, so the count covers the one switch to dark.
  QSignalSpy switched(&themed, &Themed::schemeChanged);
  appearance.apply("dark");
  EXPECT_EQ(switched.count(), 1);
  EXPECT_EQ(&Theme::of(grandchild), &Theme::dark());
  // Plain Qt widgets below take their text colour from the palette in force.
  EXPECT_EQ(grandchild->palette().color(QPalette::WindowText), Theme::dark().fg);

  appearance.apply("light");
  EXPECT_EQ(grandchild->palette().color(QPalette::WindowText), Theme::light().fg);

  // A fixed scheme does not follow the application.
  Themed fixed(new QWidget, ColorScheme::dark);
  appearance.apply("light");
  EXPECT_EQ(fixed.scheme(), ColorScheme::dark);
  // Appearance is shared by the whole process; a scheme left here would carry over into later
  // tests.
  appearance.apply("system");
}

TEST(ColorScheme, TheConfiguredAppearanceWinsThenThePortalThenTheWindowColour) {
  const QColor darkWindow(0x30, 0x30, 0x30);
  const QColor lightWindow(0xEF, 0xEF, 0xEF);
  struct Case {
    const char* appearance;
    std::optional<std::uint32_t> portal;
    QColor window;
    ColorScheme expected;
  };
  // Rows pair a setting or portal value with a window colour that points the other way where
  // precedence matters: "light" wins over portal 1 and a dark window. "Dark" with a capital is not
  // taken as "dark", so the light window decides.
  const Case cases[] = {
      {"light", 1, darkWindow, ColorScheme::light},
      {"dark", 2, lightWindow, ColorScheme::dark},
      {"system", 1, lightWindow, ColorScheme::dark},
      {"system", 2, darkWindow, ColorScheme::light},
      {"system", 0, darkWindow, ColorScheme::dark},  // no preference: the palette decides
      {"system", 0, lightWindow, ColorScheme::light},
      {"system", std::nullopt, darkWindow, ColorScheme::dark},
      {"system", std::nullopt, lightWindow, ColorScheme::light},
      {"system", 7, darkWindow, ColorScheme::dark},  // an unknown value counts as none
      {"Dark", std::nullopt, lightWindow, ColorScheme::light},
  };
  for (const Case& c : cases) {
    // A missing portal value prints as 99, which no row uses, so it can't be mistaken for 0.
    EXPECT_EQ(resolveColorScheme(c.appearance, c.portal, c.window), c.expected)
        << c.appearance << " " << c.portal.value_or(99);
  }
}
