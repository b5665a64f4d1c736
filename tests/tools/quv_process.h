// Runs the quv command as a user runs it: its exit status and everything it
// printed, standard error included.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace QuvTest {

struct QuvOutcome {
  int status;
  std::string output;
};

// Arguments are single-quoted for the shell; they must hold no single quote.
inline QuvOutcome RunQuv(const std::vector<std::string>& args) {
  std::string command = QUV_EXECUTABLE;
  for (const auto& arg : args) command += " '" + arg + "'";
  command += " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, {}};
  std::string output;
  std::array<char, 4096> buffer;
  size_t read = 0;
  while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), read);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace QuvTest
