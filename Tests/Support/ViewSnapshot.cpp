#include "Support/ViewSnapshot.hpp"

#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"
#include "Support/BuildPaths.hpp"
#include "Support/ScopedLanguage.hpp"

namespace murvo::test {

namespace {

constexpr int sheetMargin = 16;
constexpr int captionHeight = 22;

// The palette's solid background under a themed view, as the panel's window gives it.
class Surface : public QWidget {
 public:
  explicit Surface(std::unique_ptr<QWidget> view) {
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(view.release());
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::of(this).bgSolid); }
};

QImage sheet(const std::vector<std::pair<std::string, QImage>>& cells, qreal scale) {
  int cellWidth = 0;
  int cellHeight = 0;
  for (const auto& [label, image] : cells) {
    cellWidth = std::max(cellWidth, qCeil(image.width() / scale));
    cellHeight = std::max(cellHeight, qCeil(image.height() / scale));
  }
  int columns = 2;
  int rows = (static_cast<int>(cells.size()) + columns - 1) / columns;
  QSize size(sheetMargin + columns * (cellWidth + sheetMargin),
             sheetMargin + rows * (captionHeight + cellHeight + sheetMargin));
  QImage out(size * scale, QImage::Format_ARGB32_Premultiplied);
  out.setDevicePixelRatio(scale);
  out.fill(QColor(0x80, 0x80, 0x80));
  QPainter painter(&out);
  painter.setFont(Fonts::system(12, QFont::DemiBold));
  for (std::size_t i = 0; i < cells.size(); ++i) {
    int x = sheetMargin + static_cast<int>(i % columns) * (cellWidth + sheetMargin);
    int y = sheetMargin + static_cast<int>(i / columns) * (captionHeight + cellHeight + sheetMargin);
    painter.setPen(Qt::white);
    painter.drawText(QRect(x, y, cellWidth, captionHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(cells[i].first));
    painter.drawImage(QPoint(x, y + captionHeight), cells[i].second);
  }
  return out;
}

}  // namespace

std::filesystem::path snapshotDir() {
  QByteArray configured = qgetenv("MURVO_SNAPSHOT_DIR");
  std::filesystem::path dir = configured.isEmpty() ? std::filesystem::path(buildFolder()) / "snapshots"
                                                   : std::filesystem::path(configured.toStdString());
  std::filesystem::create_directories(dir);
  return dir;
}

QImage render(QWidget& widget, qreal scale, const Settle& settle) {
  widget.setAttribute(Qt::WA_DontShowOnScreen);
  widget.show();
  if (widget.layout()) widget.layout()->activate();
  if (!widget.testAttribute(Qt::WA_Resized)) widget.resize(widget.sizeHint().expandedTo(widget.minimumSizeHint()));
  QApplication::processEvents();
  if (settle) {
    settle();
    // Rows the model's news put in are shown by a queued call, and then laid out.
    QApplication::processEvents();
    QApplication::processEvents();
  }
  QImage image(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

std::filesystem::path save(const QImage& image, const std::string& name) {
  auto path = snapshotDir() / (name + ".png");
  if (!image.save(QString::fromStdString(path.string()), "PNG")) {
    throw std::runtime_error("cannot write the snapshot " + path.string());
  }
  return path;
}

std::string Variant::label() const {
  return std::string(scheme == ColorScheme::dark ? "dark" : "light") + "-" + language;
}

std::filesystem::path gallery(const std::string& name, const ViewBuilder& build, qreal scale, const Settle& settle) {
  std::vector<std::pair<std::string, QImage>> cells;
  for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
    for (const char* language : {"en", "de"}) {
      Variant variant{scheme, language};
      ScopedLanguage scopedLanguage(language);
      Themed themed(new Surface(build(variant)), scheme);
      QImage image = render(themed, scale, settle);
      save(image, name + "-" + variant.label());
      cells.emplace_back(variant.label(), std::move(image));
    }
  }
  return save(sheet(cells, scale), name);
}

}  // namespace murvo::test
