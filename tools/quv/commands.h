// The quv subcommands. Each takes the arguments after its own name and
// returns the process exit status; usage mistakes throw quv::UsageError.
#pragma once

#include "cli.h"

namespace quv {

int RunDemo(Args args);
int RunPList(Args args);
int RunCmdline(Args args);
int RunGuid(Args args);
int RunError(Args args);
int RunFind(Args args);
int RunStat(Args args);
int RunUrl(Args args);
int RunPath(Args args);
int RunRiff(Args args);
int RunText(Args args);
int RunVariant(Args args);
int RunVarMap(Args args);
int RunPropVar(Args args);
int RunProps(Args args);

// Parts of the demo, for RunDemo to call.
void DemoPListAndCommandLine();
void DemoRiff();
void DemoSystemIO();
void DemoThreading();
void DemoText();
void DemoFiles();
void DemoVariants();
void DemoPropertyStores();

}  // namespace quv
