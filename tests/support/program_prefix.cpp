/*
 * Moves the program directory into a temporary folder for the life of one object and fills the
 * data folder beside it on request, so that lookups made meanwhile find what put and copy wrote.
 */
#include "tests/support/program_prefix.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "crops/pradomix_coupling.h"

namespace gorvo::test {

program_prefix::program_prefix() : old_(program_directory()) {
  const QString root = dir_.path();
  QDir().mkpath(root + "/bin");
  QDir().mkpath(root + "/share/gorvo");
  set_program_directory((root + "/bin").toStdString());
}

// This body runs before dir_ is destroyed, so the old program directory is back before the folder
// is deleted.
program_prefix::~program_prefix() { set_program_directory(old_); }

std::string program_prefix::data_folder() const { return dir_.path().toStdString() + "/share/gorvo/"; }

std::string program_prefix::put(const std::string& relative, const std::string& text) const {
  const QString path = QString::fromStdString(data_folder() + relative);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(text.data(), static_cast<qint64>(text.size()));
  return path.toStdString();
}

std::string program_prefix::copy(const std::string& relative, const std::string& file) const {
  const QString path = QString::fromStdString(data_folder() + relative);
  QDir().mkpath(QFileInfo(path).absolutePath());
  // QFile::copy does not overwrite: a second copy to the same name fails the test, while put
  // replaces the old content.
  EXPECT_TRUE(QFile::copy(QString::fromStdString(file), path)) << file;
  return path.toStdString();
}

}  // namespace gorvo::test
