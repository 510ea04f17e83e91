#pragma once
// A GUI test executable can also play a small program of its own, which a
// test starts as a child process of the same executable: the environment
// variable DS_CHILD_PROGRAM names which one. The child runs instead of the
// tests, before any application exists, so it starts up as a program does.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace guitest {

using ChildProgram = int (*)();

inline std::map<std::string, ChildProgram>& ChildPrograms() {
  static std::map<std::string, ChildProgram> programs;
  return programs;
}

// Registers a child program at static initialisation:
//   const guitest::ChildProgramRegistration reg("name", &Routine);
struct ChildProgramRegistration {
  ChildProgramRegistration(const char* name, ChildProgram program) { ChildPrograms()[name] = program; }
};

// Called first thing in main(): runs the requested child program, if any, and
// ends the process with its result.
inline void RunRequestedChildProgram() {
  const char* name = std::getenv("DS_CHILD_PROGRAM");
  if (!name || !*name) return;
  auto found = ChildPrograms().find(name);
  std::exit(found == ChildPrograms().end() ? 97 : found->second());
}

// Starts this executable as the named child program, offscreen.
inline void StartChildProgram(QProcess& process, const char* name,
                              QProcessEnvironment environment = QProcessEnvironment::systemEnvironment()) {
  environment.insert(QStringLiteral("DS_CHILD_PROGRAM"), QString::fromUtf8(name));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  process.setProcessEnvironment(environment);
  process.start(QCoreApplication::applicationFilePath(), QStringList());
}

}  // namespace guitest
