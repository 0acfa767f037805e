// The pages that read the network (Trace route, Adapters) are tested in the
// network namespace of the test kit when they can (root; EnterTestNamespace
// tells what is there). Nothing leaves the namespace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "CrashReporter.h"
#include "NetNamespaces.h"

bool gTraceNamespace = false;  // the namespace above is in place

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string why;
  gTraceNamespace = EnterTestNamespace(why);
  TCorvinaApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
