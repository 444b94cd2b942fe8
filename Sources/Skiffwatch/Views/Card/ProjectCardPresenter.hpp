#pragma once
// What a project card shows, as pure functions of the model's values: which elements of the card are shown, its
// header and status texts, its action row, end control, wrap-up line, further-session lines and files well.
// The card's widgets draw what these say; tests call them without a display.
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Views/Controls/StateGlyph.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"
#include "WayfellCore/Insights.hpp"
#include "WayfellCore/TaskLinks.hpp"

namespace murvo {

struct ModelParts;

// Everything of the model a card reads, gathered once per build.
struct CardInputs {
  ProjectItem item;
  std::optional<Expansion> expansion;
  bool collapsedMark = false;            // the id is in `collapsedCards`
  bool textsMark = false;                // the id is in `expandedTexts`
  bool replyOpen = false;                // `replyOpen` names this card
  std::optional<WrapUp> wrapUp;          // of the first session
  std::optional<double> contextPercent;  // of the first session
  bool compactPending = false;           // the first session is in `pendingCompact`
  bool advisorHint = false;              // `modelHints` has an entry for the first session
  std::size_t inboxCount = 0;
  std::optional<std::string> userHint;
  std::string userLabel;
  bool hover = false;
  bool detachedCopy = false;
  bool detachOpen = false;         // a detached window is open for the path
  std::string resumeProfileTitle;  // the title of the profile a resume would use
  friend bool operator==(const CardInputs&, const CardInputs&) = default;
};
CardInputs cardInputs(const ModelParts& parts, const ProjectItem& item, bool hover, bool detachedCopy);

// The well of this card, when one is open.
std::optional<ExpansionTab> expandedTab(const CardInputs& in);
// Collapsed only with sessions, without an open well and with the id marked.
bool isCollapsed(const CardInputs& in);

// ---- Frame and body ----

struct ProgressLook {
  int percent = 0;    // clamped to 0…100
  std::string label;  // "3/7" with todo items, else "40%"
  friend bool operator==(const ProgressLook&, const ProgressLook&) = default;
};
// The todo percent when there are todo items, else the status's progress; none without either.
std::optional<ProgressLook> progressLook(const ProjectItem& item);

struct ContextWarningLook {
  std::string text;              // "Context 85 %"
  bool waitingForPause = false;  // "waiting for a pause …" instead of the Compact button
  friend bool operator==(const ContextWarningLook&, const ContextWarningLook&) = default;
};
inline constexpr double nearlyFullContext = 80;

struct CardLayout {
  bool collapsed = false;
  std::optional<ExpansionTab> well;
  ThemeColor background = &Theme::well;
  bool border = false;                   // the 0.5 line in `line`
  std::optional<ThemeColor> urgencyBar;  // red or orange at the leading edge
  bool texts = false;
  std::optional<ContextWarningLook> contextWarning;
  bool advisor = false;
  std::optional<std::string> notesLine;  // "2 notes for the next session"
  bool todoLine = false;
  std::optional<ProgressLook> progress;
  bool workItems = false;  // job lines and report line
  bool wrapUpLine = false;
  bool actionRow = false;
  bool reply = false;
  std::vector<SessionItem> extraSessions;
};
CardLayout cardLayout(const CardInputs& in);

// ---- Header ----

struct CardHeaderLook {
  GlyphKind glyph = GlyphKind::paused;
  std::string name;
  bool strongName = false;               // semibold, else medium
  std::optional<double> contextPercent;  // the badge's value
  std::optional<std::string> remoteURL;  // only a Remote Control address that may be opened
  std::string remoteHelp;
  std::string meta;
  ThemeColor metaColor = &Theme::fg3;
  bool collapseButton = false;
  std::string collapseSymbol;  // "chevron.down" while collapsed, else "chevron.up"
  double collapseOpacity = 1;
  std::string collapseHelp;
};
CardHeaderLook cardHeaderLook(const CardInputs& in, std::chrono::system_clock::time_point now);
// The age text of the header: with sessions the state word, " · " and the age without "vor " or " ago".
std::string cardMeta(const ProjectItem& item, std::chrono::system_clock::time_point now);
// Only an https address of Claude's web application opens; anything else stays unopened.
bool opensRemoteControl(const std::string& url);

// ---- Status texts ----

inline constexpr std::size_t foldLength = 46;

struct CardTextsLook {
  std::optional<std::string> title;
  std::optional<std::string> nextStep;
  bool noStatusYet = false;
  std::optional<std::string> permissionMessage;
  std::optional<std::string> waitingFor;
  std::optional<std::string> hint;
  bool strongHint = false;
  bool foldable = false;
  bool open = false;                // unfolded: no line limit
  std::optional<int> lineLimit;     // 1 while folded
  std::string tooltip;              // the full next step while folded and foldable
  std::vector<TaskLink> links;      // the chips below the texts
  std::optional<std::string> base;  // the project's folder: relative links start there
};
CardTextsLook cardTextsLook(const CardInputs& in);

// ---- Action row ----

enum class ActionCase { noSession, viewOnly, controllable };

struct CardActionsLook {
  ActionCase leading = ActionCase::noSession;
  std::string resumeHelp;  // "Resume session · Like Claude Code"
  bool jumpRed = false;    // the jump button on red in approval
  bool replyActive = false;
  bool compactActive = false;
  std::string compactHelp;
  bool localButtons = false;  // folder and changed files
  bool filesActive = false;
  bool infoActive = false;
  bool detachButton = false;
  bool detachActive = false;
};
CardActionsLook cardActionsLook(const CardInputs& in);

// ---- End control and wrap-up line ----

// The end control asks "Really end?" while its session's wrap-up is confirming.
bool endConfirming(const std::optional<WrapUp>& wrapUp);

struct WrapUpLineLook {
  bool visible = false;
  bool failed = false;
  std::string text;
  std::optional<double> bar;  // 0.45 documenting, 0.92 exiting
  bool cancel = false;
  friend bool operator==(const WrapUpLineLook&, const WrapUpLineLook&) = default;
};
WrapUpLineLook wrapUpLineLook(const WrapUp& wrapUp);

// ---- Further sessions ----

struct ExtraSessionLook {
  GlyphKind glyph = GlyphKind::working;
  std::string label;
  friend bool operator==(const ExtraSessionLook&, const ExtraSessionLook&) = default;
};
ExtraSessionLook extraSessionLook(const SessionItem& session);

// ---- Files well ----

inline constexpr std::size_t filesWellLimit = 12;

struct FileLineLook {
  std::string status;  // "·" for a folder that is not a repository
  ThemeColor color = &Theme::fg3;
  std::string path;
  std::string full;  // root + "/" + path
  std::string age;
};
struct FilesWellLook {
  std::string title;                 // "CHANGED · main", "RECENTLY CHANGED"
  std::optional<std::string> count;  // "30 FILES"
  bool loading = false;              // nothing read yet
  bool noChanges = false;
  std::vector<FileLineLook> lines;  // at most twelve
};
FilesWellLook filesWellLook(const std::optional<GitInfo>& info, const std::string& root,
                            std::chrono::system_clock::time_point now);
ThemeColor fileStatusColor(const std::string& status);

// ---- Info well ----

inline constexpr std::size_t doneEntryLimit = 6;

enum class InfoPill { openPlan, openChangelog, newSession, hide, show };

struct InfoWellLook {
  std::vector<std::string> steps;                         // the status's next steps, else the plan's
  bool stepsFromPlan = false;                             // "from GEPLANTE-AENDERUNGEN.md" below them
  std::vector<std::pair<std::string, std::string>> done;  // date ("ddMM") and text, at most six
  std::optional<std::string> note;
  std::vector<std::pair<std::string, std::string>> details;  // label and value; the path comes last
  std::vector<InfoPill> pills;
  friend bool operator==(const InfoWellLook&, const InfoWellLook&) = default;
};
// `displayPath` is the model's text for the project's path.
InfoWellLook infoWellLook(const ProjectItem& item, const std::string& displayPath);
std::string pillTitle(InfoPill pill);

}  // namespace murvo
