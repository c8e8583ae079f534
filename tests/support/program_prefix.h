// A program installed into a temporary prefix, as far as the program's data
// lookup sees it: the program directory becomes <prefix>/bin and its data
// folder <prefix>/share/gorvo, with the files a test puts there. The program
// directory is put back when it goes.
#pragma once

#include <QTemporaryDir>

#include <string>

namespace gorvo::test {

class program_prefix {
 public:
  program_prefix();
  ~program_prefix();
  program_prefix(const program_prefix&) = delete;
  program_prefix& operator=(const program_prefix&) = delete;

  std::string data_folder() const;  // <prefix>/share/gorvo/
  // Writes `text` into the data folder under `relative` (folders are made).
  std::string put(const std::string& relative, const std::string& text) const;
  // Copies `file` into the data folder under `relative`.
  std::string copy(const std::string& relative, const std::string& file) const;

 private:
  QTemporaryDir dir_;
  std::string old_;
};

}  // namespace gorvo::test
