#include <csignal>
#include <cstdio>

#include "import.h"

int main(int argc, char** argv) {
  const int status = import_main(argc, argv, stdout, stderr);
  // A stop signal that came while the collection was written ends the run
  // now that the folder holds one whole set, as the signal asked.
  if (const int signal = stop_signal_taken(); signal != 0) {
    std::fflush(stdout);
    std::raise(signal);
  }
  return status;
}
