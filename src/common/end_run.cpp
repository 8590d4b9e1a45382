#include "common.h"

#include <cstdlib>

// In a file of its own, so that a program that never ends a run early
// does not carry it.
void end_run(int status) {
  // std::exit flushes and closes every stdio stream, so a half-written
  // markup file keeps what it already holds.
  std::exit(status);
}
