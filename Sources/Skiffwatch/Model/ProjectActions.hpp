#pragma once
// The actions on projects and their work items: a new project folder, marking a project done or active, removing a
// job and changing the todo list. Local projects change through their status files; a project on a server through a
// command over its link, whose next state brings the change back.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Skiffwatch/Model/ModelContext.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Model/ProjectListState.hpp"
#include "WayfellCore/Todos.hpp"

namespace murvo {

class RemoteHub;

class ProjectActions {
 public:
  // Whether a started session came up.
  using Outcome = std::function<void(bool ok)>;

  // What the project actions need of the rest of the model; each is set by the model that owns it.
  struct Hands {
    std::function<RemoteHub&()> remote;
    // Starts a new session in a local folder.
    std::function<bool(const std::string& path, Outcome done)> newSession;
    // Reads the sessions and statuses again (the fast refresh), or the folders of the roots (the slow one).
    std::function<void()> refreshFast;
    std::function<void()> refreshSlow;
    // A server refused or could not take an action: the sessions' terminal problem line shows it.
    std::function<void(std::string problem)> noteRemoteProblem;
  };

  ProjectActions(ModelContext& context, const ProjectListState& list, Hands hands);
  ProjectActions(const ProjectActions&) = delete;
  ProjectActions& operator=(const ProjectActions&) = delete;

  // Where the actions announce what they publish.
  ModelContext& context() const { return context_; }

  // Creates the folder under the first project root and starts a session in it; false when nothing started.
  bool createProject(const std::string& name, Outcome done = {});
  // The folder name a typed name gives (trimmed, each "/" a "-"); none when it is empty, "." or "..".
  static std::optional<std::string> newProjectName(std::string_view typed);
  void setHidden(bool hidden, const ProjectItem& project);
  void removeJob(const ProjectItem& project, const JobItem& job);
  // How a todo edit went: made (saved, or for a server project handed to its connected link), or not, with the
  // problem the user was shown when there is one (an edit the list itself refuses shows none).
  struct TodoChange {
    bool made = false;
    std::optional<std::string> problem;
    explicit operator bool() const { return made; }
  };
  // A server list that changed since `project` was drawn is not overwritten; a local list that another program
  // keeps locked is given up after a moment, so the panel never waits on that program.
  TodoChange changeTodos(const ProjectItem& project, const TodoStore::Change& edit);

 private:
  // The server has reported another todo list for the project than the one `seen` on its card.
  bool serverTodosChanged(const std::string& projectId, const std::vector<TodoItem>& seen) const;

  ModelContext& context_;
  const ProjectListState& list_;
  Hands hands_;
};

}  // namespace murvo
