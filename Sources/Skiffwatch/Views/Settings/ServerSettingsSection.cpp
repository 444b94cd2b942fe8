/*
 * Lists the configured servers, each with its switches, name, set-up and status, above a field for
 * adding one. Changes to the configuration go out through the `edit` function given to the
 * section, while connecting and set-up go straight to the hub. Configuration changes, link changes
 * and a timer all end in the section's refresh(), which matches the rows to the server ids and
 * then has each row redraw itself from its server and the hub.
 */
#include "Skiffwatch/Views/Settings/ServerSettingsSection.hpp"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "Skiffwatch/Model/RemoteHub.hpp"
#include "Skiffwatch/Model/SettingsState.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"

namespace murvo {

namespace {

constexpr qreal logSize = 10.5;
constexpr qreal hostSize = 13;
// The status line's text does not follow a clock, but a server's state may change without a signal reaching it.
constexpr int serverStatusRedrawMs = 15'000;

// Sets a field's text only when it differs, so a field being typed in keeps its cursor.
void setFieldText(QLineEdit* field, const std::string& text) {
  if (field->text().toStdString() != text) field->setText(qtext(text));
}

QLineEdit* field(const QString& placeholder, const char* name) {
  auto edit = new QLineEdit;
  edit->setPlaceholderText(placeholder);
  edit->setAccessibleName(purposeOf(placeholder));
  edit->setObjectName(name);
  return edit;
}

QString ofServer(const QString& name, const std::string& server) {
  return ofItem(name, qtext("Server", "server"), qtext(server));
}

// The set-up log's background: the secondary colour at 8 % on a rounded rectangle of radius 5.
class LogBox : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    // The colour is looked up at each paint, so the box follows a change of the theme.
    QColor fill = Theme::of(this).fg2;
    fill.setAlphaF(0.08);
    QPainter painter(this);
    Shapes::fillRounded(painter, QRectF(rect()), 5, fill);
  }
};

}  // namespace

// Leaves the row without a server's values; refresh() must follow before it is used, as it also
// fills the copy that startSetup() hands to the hub.
ServerRow::ServerRow(RemoteHub& remote, Edit edit, std::string id, QWidget* parent)
    : QWidget(parent), remote_(remote), edit_(std::move(edit)), id_(std::move(id)) {
  setObjectName(qtext("server-" + id_));
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(6);

  auto top = new QWidget;
  auto line = row(top, 8);
  enabled_ = new QCheckBox;
  enabled_->setObjectName("serverEnabled");
  enabled_->setFont(Fonts::monospaced(hostSize));
  connect(enabled_, &QCheckBox::toggled, this,
          [this](bool on) { changeServer([on](ServerConfig& s) { s.enabled = on; }); });
  line->addWidget(enabled_, 0, Qt::AlignVCenter);
  line->addStretch(1);
  auto busy = new QProgressBar;
  // A range from 0 to 0 makes the bar a busy indicator without a percentage.
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setFixedSize(40, 6);
  spinner_ = busy;
  line->addWidget(spinner_, 0, Qt::AlignVCenter);
  setup_ = new QPushButton;
  setup_->setObjectName("setupServer");
  connect(setup_, &QPushButton::clicked, this, &ServerRow::startSetup);
  line->addWidget(setup_, 0, Qt::AlignVCenter);
  menu_ = new QMenu(this);
  menu_->addAction(qtext("Neu verbinden", "Reconnect"), this, [this] { remote_.reconnect(id_); });
  // Removed once the current event is over: the row that asks is itself one of the widgets that go.
  menu_->addAction(qtext("Entfernen", "Remove"), this, [this] {
    // The function and the id are captured as copies, so the removal does not depend on members of
    // the row it removes. With the row as context, the call is dropped if the row is deleted
    // first.
    QTimer::singleShot(0, this, [edit = edit_, id = id_] {
      edit([&](WayfellConfig& config) { ServerSettings::removeServer(config, id); });
    });
  });
  // The button is read when clicked, by which time `more_` is set. The menu opens at its lower
  // left corner.
  more_ = new IconButton(24, new SymbolView("ellipsis.circle", 13, &Theme::fg2),
                         [this] { menu_->popup(more_->mapToGlobal(QPoint(0, more_->height()))); });
  more_->setObjectName("serverMenu");
  line->addWidget(more_, 0, Qt::AlignVCenter);
  column->addWidget(top);

  label_ = field(qtext("Anzeigename (optional)", "Display name (optional)"), "serverLabel");
  // Raised by typing only, so the text that refresh() sets is not written back to the
  // configuration.
  connect(label_, &QLineEdit::textEdited, this, [this](const QString& text) {
    changeServer([label = text.toStdString()](ServerConfig& s) { s.label = label; });
  });
  column->addWidget(label_);
  // Not connected to anything: the folders are not stored in the configuration and are read once,
  // when a set-up starts.
  roots_ = field(qtext("Projektordner auf dem Server, z. B. ~/projekte (optional)",
                       "Project folder on the server, e.g. ~/projects (optional)"),
                 "serverRoots");
  column->addWidget(roots_);
  openTerminal_ = new QCheckBox(qtext("Beim Starten Terminal auf diesem Rechner \u00f6ffnen (tmux attach)",
                                      "Open a terminal on this computer when starting (tmux attach)"));
  openTerminal_->setObjectName("serverOpenTerminal");
  connect(openTerminal_, &QCheckBox::toggled, this,
          [this](bool on) { changeServer([on](ServerConfig& s) { s.openTerminal = on; }); });
  column->addWidget(openTerminal_);
  status_ = caption({});
  status_->setObjectName("serverStatus");
  column->addWidget(status_);

  logBox_ = new LogBox;
  auto logLayout = new QVBoxLayout(logBox_);
  logLayout->setContentsMargins(6, 6, 6, 6);
  log_ = new WrappingLabel({}, &Theme::fg2);
  log_->setObjectName("serverLog");
  log_->setFont(Fonts::monospaced(logSize));
  log_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  logLayout->addWidget(log_);
  column->addWidget(logBox_);
}

// Asks whether the box itself was hidden, so the answer also holds while the window is not on
// screen.
bool ServerRow::showsLog() const { return !logBox_->isHidden(); }

// Redraws the whole row from the server and the hub, and may run at any time, even during typing.
// The button's text has to be set before nameControls(), which builds the spoken name from it.
void ServerRow::refresh(const ServerConfig& server) {
  server_ = server;
  look_ = ServerSettings::rowLook(remote_, server);
  enabled_->setText(qtext(server.host));
  setCheckedQuietly(enabled_, server.enabled);
  spinner_->setVisible(look_.setupRunning);
  setup_->setVisible(!look_.setupRunning);
  setup_->setText(qtext(look_.buttonTitle));
  setup_->setEnabled(server.enabled);
  setFieldText(label_, server.label);
  // Hiding the field keeps its text, so an update started later still passes those folders on.
  roots_->setVisible(look_.needsSetup);
  setCheckedQuietly(openTerminal_, server.openTerminal);
  openTerminal_->setEnabled(server.enabled);
  nameControls(server);
  status_->setText(qtext(look_.statusText));
  status_->setColor(ServerSettings::toneColor(look_.tone));
  // A set-up started from this row keeps its log open after it ends. One that this row did not
  // start shows its log only while it runs. An empty log is never shown.
  bool logShown = (showLog_ || look_.setupRunning) && !look_.log.empty();
  logBox_->setVisible(logShown);
  QStringList lines;
  for (const std::string& each : look_.log) lines << qtext(each);
  log_->setText(lines.join('\n'));
}

// Each control says its server by the name the panel shows for it (the display name, else the host); the display
// name's own field says the host, so that its name stays as it is while the name is typed into it.
void ServerRow::nameControls(const ServerConfig& server) {
  const std::pair<QWidget*, QString> named[] = {
      {setup_, setup_->text()},
      {more_, qtext("Weitere Aktionen", "More actions")},
      {roots_, purposeOf(roots_->placeholderText())},
      {openTerminal_, openTerminal_->text()},
  };
  for (const auto& [control, name] : named) nameForReaders(control, ofServer(name, server.name()));
  nameForReaders(label_, ofServer(purposeOf(label_->placeholderText()), server.host));
}

void ServerRow::startSetup() {
  // Set before the call, so that a refresh during it already opens the log.
  showLog_ = true;
  // Uses the server as of the last refresh, and the folders as typed now.
  remote_.setup(server_, ServerSettings::roots(roots_->text().toStdString()));
}

// Finds the server by id at the moment of the edit, so a row whose server is gone changes nothing.
void ServerRow::changeServer(const std::function<void(ServerConfig&)>& change) {
  edit_([&](WayfellConfig& config) {
    for (ServerConfig& server : config.servers)
      if (server.id == id_) change(server);
  });
}

ServerSettingsSection::ServerSettingsSection(SettingsState& settings, RemoteHub& remote, ServerRow::Edit edit,
                                             QWidget* parent)
    : FormSection(qtext(SettingsTexts::sectionHeaders()[6]), parent),
      settings_(settings),
      remote_(remote),
      edit_(std::move(edit)) {
  list_ = add(new QWidget);
  rows_ = new QVBoxLayout(list_);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(10);
  // refresh() touches the list's visibility only when the order of ids changes. With no servers at
  // the start the order is empty before and after, so this line is what keeps the empty list
  // hidden.
  list_->hide();  // until there is a server

  auto addRow = add(new QWidget);
  // The namespace is needed because the member row(id) hides the free function of that name.
  auto line = murvo::row(addRow, 8);
  host_ = field(qtext("ssh-Ziel, z. B. vps oder user@host", "ssh target, e.g. vps or user@host"), "newServerHost");
  connect(host_, &QLineEdit::returnPressed, this, &ServerSettingsSection::addTyped);
  line->addWidget(host_, 1);
  add_ = new QPushButton(qtext("Server hinzuf\u00fcgen", "Add server"));
  add_->setObjectName("addServer");
  // The field starts empty and has raised no textChanged yet.
  add_->setEnabled(false);
  connect(add_, &QPushButton::clicked, this, &ServerSettingsSection::addTyped);
  // textChanged also fires for clear(), so the button is disabled again once a server was added.
  connect(host_, &QLineEdit::textChanged, this,
          [this](const QString& text) { add_->setEnabled(ServerSettings::canAdd(text.toStdString())); });
  line->addWidget(add_);

  setFooter(qtext(
      "Claude Code auf einem Linux-Server, einer VM oder in WSL: Der Murvo verbindet sich per ssh (Schl\u00fcssel "
      "aus ~/.ssh, kein Passwort, kein offener Port) und zeigt die Sessions wie lokale. Antworten, Beenden "
      "und Starten brauchen tmux auf dem Server.",
      "Claude Code on a Linux server, VM or WSL: Murvo connects via ssh (keys from ~/.ssh, no password, no "
      "open port) and shows the sessions like local ones. Replies, ending and starting need tmux on the "
      "server."));

  connect(&settings_.context(), &ModelContext::changed, this, [this](ModelValue value) {
    if (value == ModelValue::config) refresh();
  });
  // Link changes alter status, button and log without touching the configuration, so they need a
  // refresh of their own.
  connect(&remote_, &RemoteHub::linksChanged, this, &ServerSettingsSection::refresh);
  auto redraw = new QTimer(this);
  connect(redraw, &QTimer::timeout, this, &ServerSettingsSection::refresh);
  redraw->start(serverStatusRedrawMs);
  refresh();
}

ServerRow* ServerSettingsSection::row(const std::string& id) const {
  auto found = byId_.find(id);
  return found == byId_.end() ? nullptr : found->second;
}

// Return in the field gets here even while the button is disabled, so an empty text has to be
// handled here too.
void ServerSettingsSection::addTyped() {
  auto host = ServerSettings::hostToAdd(host_->text().toStdString());
  if (!host) return;  // the field keeps what was typed
  edit_([&](WayfellConfig& config) { ServerSettings::addServer(config, *host); });
  host_->clear();
}

void ServerSettingsSection::refresh() {
  // Pointers into the configuration's list, used again in the last line: nothing in between may
  // replace the configuration.
  std::vector<const ServerConfig*> shown;
  std::vector<std::string> order;
  for (const ServerConfig& server : settings_.config().servers) {
    // Rows are keyed by id, so of several entries with one id the first is shown: ids a, b, a give
    // two rows.
    if (std::find(order.begin(), order.end(), server.id) != order.end()) continue;
    shown.push_back(&server);
    order.push_back(server.id);
  }
  // Rows are rearranged only when ids came, went or moved. From a, b to b, c the row of b is kept
  // with its typed text, c gets a new one and a goes.
  if (order != order_) {
    std::map<std::string, ServerRow*> kept;
    for (const std::string& id : order) kept[id] = row(id) ? row(id) : new ServerRow(remote_, edit_, id, list_);
    for (auto& [id, each] : byId_) {
      if (kept.count(id)) continue;
      // Deletion waits for the event loop, as the row may still be handling an event; until then
      // it is a child of the list and would stay visible.
      each->hide();
      each->deleteLater();
    }
    byId_ = std::move(kept);
    order_ = order;
    while (QLayoutItem* item = rows_->takeAt(0)) delete item;
    // Walks the order and not the map, which is sorted by id. The rows outlive the layout items
    // deleted just before.
    for (const std::string& id : order_) rows_->addWidget(byId_.at(id));
    list_->setVisible(!order_.empty());
  }
  // Runs even when the order is unchanged, since a status or label may differ. Each id shown has a
  // row by now, so at() finds it.
  for (const ServerConfig* server : shown) byId_.at(server->id)->refresh(*server);
}

}  // namespace murvo
