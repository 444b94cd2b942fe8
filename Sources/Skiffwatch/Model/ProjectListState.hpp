#pragma once
// The project list the panel shows, kept current from the model's reads: this machine's projects are built on
// each rebuild (or come built with the refresh's reads, off the main thread), a server's part only when its state
// changed, on the server queue, for all states that came in one turn of the event loop at once; the parts are
// merged in display order. Also the folders of the roots.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QTimer>

#include "Base/SerialQueue.hpp"
#include "Skiffwatch/Model/ModelContext.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Model/ModelValue.hpp"
#include "Skiffwatch/Model/ProjectList.hpp"

namespace murvo {

class ProjectListState : public QObject {
  Q_OBJECT

 public:
  // What the list works with; each is set by the model that owns it.
  struct Hands {
    // Everything a rebuild reads, as the model holds it now: this machine's reads, the servers' states, the
    // settings and the panel's filters. The references stay valid as long as the list.
    std::function<ProjectListInputs()> inputs;
  };

  ProjectListState(ModelContext& context, Hands hands);

  const std::vector<ProjectItem>& items() const { return items_; }
  // Counts the changes of the items.
  std::uint64_t version() const { return version_; }
  const std::vector<ProjectRef>& allFolders() const { return allFolders_; }
  void setAllFolders(std::vector<ProjectRef> folders);  // publishes

  // Builds this machine's part again and merges it with the servers' parts as they are; publishes the items when
  // they changed. A server whose state went loses its part at once; one whose new state is still being built
  // shows its last.
  void rebuild();
  // The same with this machine's part built already, from the inputs as they are now.
  void rebuild(std::vector<ProjectItem> local);
  // A server's state came, changed or went: the changed parts are built once the current turn of the event loop
  // has handed over every state that came with it.
  void serverStatesChanged();
  // Frees the replaced parts on the server queue, away from the main thread.
  void freeRetiredParts();
  // A server part is waiting to be built or being built.
  bool busy() const { return settle_.isActive() || building_; }

  // The paths of every project this machine's reads know, for the slow refresh to look into.
  std::set<std::string> knownProjectPaths() const;

 private:
  // A server's part of the list with the state it was built from.
  struct ServerPart {
    std::shared_ptr<const FeedState> source;
    ServerItems items;   // by id, for the next build to keep the unchanged ones
    RankedItems ranked;  // the same in display order, for the merge
  };
  using BuiltParts = std::vector<std::pair<std::string, ServerPart>>;

  void merge(std::vector<ProjectItem> local, const ProjectListInputs& in);
  void buildServerParts();
  void applyServerParts(BuiltParts built);

  ModelContext& context_;
  Hands hands_;
  std::vector<ProjectItem> items_;
  std::uint64_t version_ = 0;
  ServerItems itemSources_;  // the server item each entry of `items_` was copied from
  std::vector<ProjectRef> allFolders_;

  std::map<std::string, ServerPart> serverParts_;
  std::vector<ServerPart> retiredParts_;  // replaced parts, freed on the server queue with its next work or tick
  QTimer settle_;
  bool building_ = false;

  // Declared last, so it stops (and joins) first when the list goes.
  SerialQueue serverQueue_{"wayfell.servers", SerialQueue::Priority::utility};
};

}  // namespace murvo
