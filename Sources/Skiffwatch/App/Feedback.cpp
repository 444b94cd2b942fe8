/*
 * Builds a mailto link from the version, build and system texts, then passes it to the desktop.
 * Building is separate from opening, so the link can be made from given values without starting a
 * mail program.
 */
#include "Skiffwatch/App/Feedback.hpp"

#include <QDesktopServices>

#include <fmt/format.h>

#include "Skiffwatch/App/AppInfo.hpp"
#include "WayfellCore/Brand.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

QUrl feedbackMailURL(const std::string& version, const std::string& build, const std::string& systemVersion) {
  // Version "1.2" with build "34" gives "1.2 (34)", which becomes "1.2%20%2834%29" in the link.
  std::string versionText = version + " (" + build + ")";
  std::string subject = std::string(Brand::name) + " " + versionText + " \u2013 Feedback";
  std::string body =
      fmt::format(fmt::runtime(L("Version: {}\nSystem: {}\n\nWas ist passiert bzw. was wünschst du dir?\n\n",
                                 "Version: {}\nSystem: {}\n\nWhat happened, or what would you like?\n\n")),
                  versionText, systemVersion);
  // Every character but the unreserved ones is encoded: a "+" or "&" in a version or system name stays text.
  auto encoded = [](const std::string& text) { return QUrl::toPercentEncoding(QString::fromStdString(text)); };
  QByteArray link = "mailto:" + QByteArray(Brand::supportMail.data(), static_cast<int>(Brand::supportMail.size())) +
                    "?subject=" + encoded(subject) + "&body=" + encoded(body);
  // The link is already encoded, so it is parsed as such; strict mode turns a malformed one into
  // an invalid URL, which sendFeedback() does not open.
  return QUrl::fromEncoded(link, QUrl::StrictMode);
}

void sendFeedback() {
  QUrl url = feedbackMailURL(AppInfo::version(), AppInfo::build(), AppInfo::systemVersion());
  if (url.isValid()) QDesktopServices::openUrl(url);
}

}  // namespace murvo
