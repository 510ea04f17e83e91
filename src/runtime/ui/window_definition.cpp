/*
 * Checks a table of window definitions in one pass and returns the first problem found as text.
 * Window identities must be unique across the table, while control names and containers are
 * tracked afresh for each window, so two windows may use the same control names.
 */
#include "runtime/ui/window_definition.h"

#include <set>

namespace {

bool IsContainer(const ControlSettings& settings) {
  return std::holds_alternative<ShapeBoxSettings>(settings);
}

}  // namespace

std::string CheckWindowDefinitions(const WindowDefinitions& definitions) {
  std::set<std::string> identities;
  for (const WindowDefinition& window : definitions) {
    if (window.identity.empty()) return "a window without identity";
    if (!identities.insert(window.identity).second) return "window " + window.identity + " defined twice";
    std::set<std::string> names;
    std::set<std::string> containers{window.identity};
    for (const ControlDefinition& control : window.controls) {
      if (control.definitionName.empty() || control.name.empty()) return "a control without name";
      // Both names of a control go into one set, so a definition name may not equal any control's
      // English name either, not even its own.
      if (!names.insert(control.definitionName).second || !names.insert(control.name).second ||
          control.name == window.identity || control.definitionName == window.identity) {
        return "control " + control.name + " named twice";
      }
      // The control joins the containers only after this test, so it cannot be its own parent, and
      // a parent must be listed before its children.
      if (!containers.count(control.parent)) return "control " + control.name + " has no parent";
      if (IsContainer(control.settings)) containers.insert(control.definitionName);
    }
  }
  return std::string();
}
