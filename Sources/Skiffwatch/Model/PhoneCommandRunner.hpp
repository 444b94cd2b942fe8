#pragma once
// The phones' commands, carried out once through the model's own actions (the same road as the panel's buttons),
// whichever phone link brought them. It owns the ids of the commands carried out lately, so that one arriving
// again over the other link, or fetched again, is not carried out twice. Used on the main thread.
#include <deque>
#include <functional>
#include <set>
#include <string>

#include <QPointer>

#include "MurvoModels/MobileCommand.hpp"
#include "MurvoModels/MobileSnapshot.hpp"

namespace murvo {

class AppModel;

class PhoneCommandRunner {
 public:
  // How a command went, in the interface language; told on the main thread once it is known (an action that
  // reaches a terminal ends later than the command arrived).
  using Reply = std::function<void(MobileResult)>;

  // The model whose actions carry the commands out; held weakly.
  void setModel(AppModel* model);

  // Carries out one command (not `hello`) and answers exactly once; never throws.
  void execute(const MobileCommand& command, Reply reply);
  // The same for the phone links: false, with no answer, when a command of that id was carried out before, over
  // either link.
  bool executeOnce(const MobileCommand& command, Reply reply);

 private:
  QPointer<AppModel> model_;
  std::deque<std::string> executedOrder_;  // the ids of the commands carried out lately, oldest first
  std::set<std::string> executed_;
};

}  // namespace murvo
