#include <cstdio>

#include "commands.h"

namespace quv {

int RunDemo(Args args) {
  if (!args.empty()) throw UsageError("demo takes no arguments");
  std::printf("QuvUtils demo\n");
  return 0;
}

}  // namespace quv
