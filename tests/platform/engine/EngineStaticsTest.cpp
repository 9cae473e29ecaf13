#include <gtest/gtest.h>

#include "TestSupport.h"

namespace zv {

// Defined in EngineStaticsOtherFile.cpp around a file-local type of the same name as below.
int& OtherFileStaticsValue(Engine& e);

namespace {
struct Statics {
  int value = 0;
};

TEST(EngineStatics, SameNamedFileLocalTypesGetTheirOwnSlots) {
  test::TestEngine e;
  e->Statics<Statics>().value = 1;
  OtherFileStaticsValue(*e) = 2;
  EXPECT_NE(static_cast<void*>(&e->Statics<Statics>().value), &OtherFileStaticsValue(*e));
  EXPECT_EQ(e->Statics<Statics>().value, 1);
  EXPECT_EQ(OtherFileStaticsValue(*e), 2);

  test::TestEngine another;  // and each engine has its own
  EXPECT_EQ(another->Statics<Statics>().value, 0);
}
}  // namespace
}  // namespace zv
