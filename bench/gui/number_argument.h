#pragma once
// "--name=<number>" arguments of the benchmark programs.

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Whether `arg` is `name` (say "--runs=") followed by a number; reads it into
// `value`. A number below `least`, or none, ends the program with code 2.
inline bool NumberArgument(const char* arg, const char* name, long least, long& value) {
  const size_t length = std::strlen(name);
  if (std::strncmp(arg, name, length) != 0) return false;
  char* end = nullptr;
  value = std::strtol(arg + length, &end, 10);
  if (arg[length] == '\0' || *end != '\0' || value < least) {
    std::fprintf(stderr, "not a number of at least %ld: %s\n", least, arg);
    std::exit(2);
  }
  return true;
}
