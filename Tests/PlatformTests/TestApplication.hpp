#pragma once
// An application object for one test of the platform suite: each test that needs the event loop makes its own.
#include <QCoreApplication>

namespace murvo::test {

struct TestApplication {
  int argc = 1;
  char name[16] = "PlatformTests";
  char* argv[2] = {name, nullptr};
  QCoreApplication application{argc, argv};
};

}  // namespace murvo::test
