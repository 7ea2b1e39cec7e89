// White-box: the property ID blocks of the process end below 0x40000000; a method whose block
// would reach it is not registered, and the counter never passes the bound.
#include "regen/regen_fixture.h"
#include "regen/registry.h"

namespace regentest {
namespace {

using PropertyBlocks = RegenFixture;

TEST_F(PropertyBlocks, ABlockThatWouldReachTheMethodSectionsEndIsRefused) {
  using drawbase::regen::TakePropertyBlock;
  uint32_t base = 0, last = 0;
  // Take the largest blocks while they fit: the last one ends at or below the bound.
  while (TakePropertyBlock(DB_REGEN_MAX_PROPERTY_COUNT, &base)) last = base;
  EXPECT_LE(uint64_t(last) + DB_REGEN_MAX_PROPERTY_COUNT + 1, uint64_t(DB_REGEN_PROPERTY_ID_LIMIT));
  EXPECT_GT(uint64_t(last) + 2 * (DB_REGEN_MAX_PROPERTY_COUNT + 1), uint64_t(DB_REGEN_PROPERTY_ID_LIMIT));
  // Whatever room is left is too small for Alpha (3) or Beta (2), or fits exactly one of them.
  Install("probe");
  app = AppNewEx(nullptr, nullptr, u"regen.xml", 0, u"Regen", 0, 0, nullptr);
  ASSERT_NE(app, nullptr);
  uint32_t alpha = Id("Alpha"), beta = Id("Beta");
  for (uint32_t id : {alpha, beta}) {
    if (!id) continue;
    DWORD b = RegenMethodGetBaseID(app, id, nullptr);
    EXPECT_LE(uint64_t(b) + RegenMethodPropertyCount(app, id, nullptr) + 1, uint64_t(DB_REGEN_PROPERTY_ID_LIMIT));
  }
  // No room at all: nothing more registers.
  while (TakePropertyBlock(0, &base)) {
  }
  HAPP second = AppNewEx(nullptr, nullptr, u"regen2.xml", 0, u"Regen2", 0, 0, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(RegenMethodFromName(second, "Alpha"), 0u);
  EXPECT_EQ(RegenMethodFromName(second, "Beta"), 0u);
  AppDispose(&second);
}

}  // namespace
}  // namespace regentest
