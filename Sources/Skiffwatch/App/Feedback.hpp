#pragma once
// The prepared feedback mail: a mail link to the support address whose subject names the version and whose
// body names the version and the system, handed to the user's mail program.
#include <string>

#include <QUrl>

namespace murvo {

// Texts in the interface language.
QUrl feedbackMailURL(const std::string& version, const std::string& build, const std::string& systemVersion);
// Opens the mail for this application and system; nothing happens when no program takes it.
void sendFeedback();

}  // namespace murvo
