#pragma once
// Views set their texts when they are built. A view that outlives a change of the interface language (a window
// of its own: the flyout, a project's window) sits in a `LanguageHost`, which makes it anew from the same maker
// once the model announces the new language, so every text, tooltip and placeholder is in it at once. View-local
// state (what was being typed, an open menu) starts afresh, as in the panel, which is made anew the same way; the
// keyboard focus stays at its place.
#include <functional>

#include <QPointer>
#include <QWidget>

namespace murvo {

class ModelContext;

class LanguageHost : public QWidget {
  Q_OBJECT
 public:
  LanguageHost(ModelContext& context, std::function<QWidget*()> make, QWidget* parent = nullptr);

  QWidget* content() const { return content_; }
  // The content's own size, so that a window fitting itself to the host fits it to the content made last.
  QSize sizeHint() const override { return content_->sizeHint(); }
  QSize minimumSizeHint() const override { return content_->minimumSizeHint(); }
  bool hasHeightForWidth() const override { return content_->hasHeightForWidth(); }
  int heightForWidth(int width) const override { return content_->heightForWidth(width); }

 signals:
  // The content was made anew; the window holding it may need another size.
  void remade();

 private:
  void build();

  std::function<QWidget*()> make_;
  QPointer<QWidget> content_;
};

}  // namespace murvo
