/*
 * These tests load a shared library through shared_library, look up functions by name and check
 * the error texts. A copy of the maths library under a mixed-case name gives a real library to
 * search for by its stem.
 */
#include "platform/dynlib.h"

#include "platform/files.h"
#include "tests/support/test_env.h"

#include <QFile>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace gorvo::platform;
using gorvo::test::TestEnv;

namespace {

// The maths library that this test program itself uses serves as the stand-in.
std::string maths_library() {
  Dl_info info{};
  // The typed pointer picks the double version among the overloads of cos. dladdr then names the
  // file that holds this address.
  double (*c)(double) = &::cos;
  if (!dladdr(reinterpret_cast<void*>(c), &info) || !info.dli_fname) return {};
  return info.dli_fname;
}

TEST(Dynlib, OpensByStemIgnoringCaseAndResolvesNames) {
  TestEnv env{TestEnv::plain};
  std::string lib = maths_library();
  ASSERT_FALSE(lib.empty());
  ASSERT_TRUE(QFile::copy(QString::fromStdString(lib), QString::fromStdString(env.path("ForMaths.so"))));

  shared_library l;
  ASSERT_TRUE(l.open(env.dir(), "formaths")) << l.error();
  EXPECT_EQ(l.path(), env.path("ForMaths.so"));
  auto cos_fn = l.function<double (*)(double)>("cos");
  ASSERT_NE(cos_fn, nullptr) << l.error();
  EXPECT_DOUBLE_EQ(cos_fn(0.0), 1.0);
  auto under = l.function<double (*)(double)>("_cos");  // a leading "_" is tried without
  ASSERT_NE(under, nullptr) << l.error();
  EXPECT_DOUBLE_EQ(under(0.0), 1.0);

  EXPECT_EQ(l.symbol("no_such_entry"), nullptr);
  EXPECT_NE(l.error().find("no_such_entry"), std::string::npos) << l.error();
  l.close();
  EXPECT_FALSE(l.is_open());
  // After close the lookup gives null again. Pointers fetched earlier, such as cos_fn, must not be
  // called from here on.
  EXPECT_EQ(l.symbol("cos"), nullptr);
}

TEST(Dynlib, FailuresSayWhy) {
  TestEnv env{TestEnv::plain};
  shared_library l;
  EXPECT_FALSE(l.open(env.dir(), "forpradomix"));
  EXPECT_NE(l.error().find("not found"), std::string::npos) << l.error();

  // This file is found by its stem, so the failure comes from loading it and not from the search.
  write_text_file(env.path("broken.so"), "no library\n");
  EXPECT_FALSE(l.open(env.dir(), "broken"));
  EXPECT_FALSE(l.is_open());
  EXPECT_NE(l.error().find("cannot load"), std::string::npos) << l.error();
}

}  // namespace
