// One row of a tool test's table: a quv command line and what it must
// answer, its exit status and its whole output when it succeeds, or a part
// of the output that must appear when it fails.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/quv_process.h"

namespace QuvTest {

struct CommandCase {
  std::vector<std::string> args;
  int status;
  std::string output;
};

inline void ExpectCommandAnswers(const CommandCase& command) {
  SCOPED_TRACE(testing::PrintToString(command.args));
  const QuvOutcome outcome = RunQuv(command.args);
  EXPECT_EQ(outcome.status, command.status) << outcome.output;
  if (command.status == 0)
    EXPECT_EQ(outcome.output, command.output);
  else
    EXPECT_NE(outcome.output.find(command.output), std::string::npos) << outcome.output;
}

}  // namespace QuvTest
