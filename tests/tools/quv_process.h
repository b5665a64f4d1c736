// Runs the quv command as a user runs it, without a shell in between: its
// exit status and everything it printed, standard error included.
#pragma once

#include <string>
#include <vector>

#include "run_program.h"

namespace QuvTest {

using QuvOutcome = QuvTest::ProgramRun;

inline QuvOutcome RunQuv(std::vector<std::string> args) {
  args.insert(args.begin(), QUV_EXECUTABLE);
  return QuvTest::RunProgram(args);
}

}  // namespace QuvTest
