#pragma once
// Renders widgets offscreen to PNG files to look at: one view in light and dark and in English and German,
// each variant saved alone and all four on one sheet.
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Skiffwatch/Views/Controls/ColorScheme.hpp"

namespace murvo::test {

// Where the PNGs go: $MURVO_SNAPSHOT_DIR, else the build's "snapshots" folder.
std::filesystem::path snapshotDir();

// What a view's model still does once the view shows (a run its showing started), waited for before the picture.
using Settle = std::function<void()>;

// Lays `widget` out (at its size hint unless it was given a size), shows it offscreen, lets `settle` finish what
// the showing started and renders it at `scale` device pixels per pixel on a transparent image.
QImage render(QWidget& widget, qreal scale = 2, const Settle& settle = {});
// Saves `image` as snapshotDir()/<name>.png and returns the path.
std::filesystem::path save(const QImage& image, const std::string& name);

struct Variant {
  ColorScheme scheme = ColorScheme::light;
  std::string language = "en";  // "en" or "de"
  std::string label() const;    // "light-en"
};

using ViewBuilder = std::function<std::unique_ptr<QWidget>(const Variant&)>;

// Builds the view for each of the four variants with the interface language set while it is built, wraps it in
// a Themed of the variant's scheme on the palette's solid background, and renders it. Saves every variant as
// <name>-<variant>.png and the sheet of all four as <name>.png; returns the sheet's path.
std::filesystem::path gallery(const std::string& name, const ViewBuilder& build, qreal scale = 2,
                              const Settle& settle = {});

}  // namespace murvo::test
