// The library before <fcntl.h>: a later include must change nothing, and
// the flock constants that are still in use stay available.
#include "quvutils/quvutils.h"

#include <fcntl.h>
#include <sys/file.h>

#include <gtest/gtest.h>

TEST(IncludeOrder, FcntlLastKeepsThePlatformsLockValues) {
  EXPECT_EQ(LOCK_WRITE, 1u);
  EXPECT_EQ(LOCK_EXCLUSIVE, 2u);
  EXPECT_EQ(LOCK_ONLYONCE, 4u);
  EXPECT_EQ(LOCK_EX, 2);
  EXPECT_EQ(LOCK_SH, 1);
}
