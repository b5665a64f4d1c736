#include <quvutils/quvutils.h>

#include <cstdio>

int main() {
  LPWSTR copy = nullptr;
  if (FAILED(SHStrDupW(u"installed", &copy))) return 1;
  std::printf("%s\n", QuvUtils::Unicode::Utf16ToUtf8(copy).c_str());
  CoTaskMemFree(copy);
  return 0;
}
