// Something that runs page scripts on the main thread: what the main queue
// posts scripts to. A window's bridge handle is one.
#pragma once

#include <string>

namespace pane::runtime {

class ScriptTarget {
 public:
  virtual ~ScriptTarget() = default;
  // Main thread: runs `script`, or drops it when there is nowhere to run it.
  virtual void evaluate(std::string script) = 0;
};

}  // namespace pane::runtime
