#pragma once
// The user of this computer as the panel names them: the account's full name and login, read once at start (views
// ask for the label on every redraw), and the name the configuration gives.
#include <optional>
#include <string>

#include "Skiffwatch/Model/ModelContext.hpp"

namespace murvo {

class UserAccount {
 public:
  explicit UserAccount(ModelContext& context);
  UserAccount(const UserAccount&) = delete;
  UserAccount& operator=(const UserAccount&) = delete;

  // The configured user name, else the first word of the full name, else the login name; upper case.
  std::string label() const;
  const std::optional<std::string>& fullName() const { return fullName_; }
  const std::string& login() const { return login_; }

 private:
  ModelContext& context_;
  std::optional<std::string> fullName_;
  std::string login_;
};

}  // namespace murvo
