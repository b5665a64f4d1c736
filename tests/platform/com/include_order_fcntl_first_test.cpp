// <fcntl.h> before the library: its obsolete LOCK_* macros must not reach
// the platform's LOCKTYPE values.
#include <fcntl.h>

#include <gtest/gtest.h>

#include "quvutils/quvutils.h"

TEST(IncludeOrder, FcntlFirstKeepsThePlatformsLockValues) {
  EXPECT_EQ(LOCK_WRITE, 1u);
  EXPECT_EQ(LOCK_EXCLUSIVE, 2u);
  EXPECT_EQ(LOCK_ONLYONCE, 4u);
}
