// The README's table of quv commands stays true: every option a command's
// help names is in it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tools/quv_process.h"

namespace {

using QuvTest::RunQuv;

// The section of README.md about the quv command; tests run in their
// source folder.
std::string QuvSectionOfReadme() {
  std::ifstream file("../../README.md");
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const size_t start = text.find("## The quv command");
  const size_t end = text.find("\n## ", start + 1);
  return start == std::string::npos ? std::string() : text.substr(start, end - start);
}

// The commands 'quv --help' lists, one per line under "commands:".
std::vector<std::string> Commands() {
  const std::string help = RunQuv({"--help"}).output;
  std::vector<std::string> commands;
  const std::regex line("\n  ([a-z]+) ");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), line); it != std::sregex_iterator(); ++it)
    commands.push_back((*it)[1].str());
  return commands;
}

TEST(QuvReadme, ListsEveryOptionOfEveryCommand) {
  ASSERT_GE(Commands().size(), 10u) << "quv --help lists its commands";
  const std::string section = QuvSectionOfReadme();
  ASSERT_FALSE(section.empty()) << "README.md has no section 'The quv command'";
  const std::regex option("--[a-z][a-z-]*");
  for (const std::string& command : Commands()) {
    EXPECT_NE(section.find("`quv " + command), std::string::npos) << command;
    const std::string help = RunQuv({command, "--help"}).output;
    std::set<std::string> options;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it)
      options.insert(it->str());
    options.erase("--help");
    for (const std::string& name : options) EXPECT_NE(section.find(name), std::string::npos) << command << " " << name;
  }
}

}  // namespace
