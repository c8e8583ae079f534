#pragma once
// The program's version as the workbench shows it: four numbers "a.b.c.d"
// from the build's project version (missing parts are 0).
#include <string>

class TDsInformation {
 public:
  std::string GetThisExeVersion() const;
};
