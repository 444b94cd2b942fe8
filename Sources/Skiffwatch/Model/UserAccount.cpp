/*
 * Reads the account's names once at construction; label() combines them with the configured name
 * at each call, so a new setting shows without a restart.
 */
#include "Skiffwatch/Model/UserAccount.hpp"

#include "Base/System.hpp"
#include "Skiffwatch/Model/DerivedTexts.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

UserAccount::UserAccount(ModelContext& context) : context_(context), fullName_(L10n::systemFullName()) {
  auto account = System::currentUser();
  // The login stays empty when neither the account nor USER gives one.
  login_ = account ? account->name : System::environment("USER").value_or("");
}

std::string UserAccount::label() const { return murvo::userLabel(context_.config().userName, fullName_, login_); }

}  // namespace murvo
