// tamro-import run in process, as the import tests run it.
#pragma once
#include <string>
#include <vector>

#include "import.h"
#include "support/memory_file.h"

// Runs tamro-import with args; its status, and its standard output and
// error in *out and *err.
inline int run_import(const std::vector<std::string>& args, std::string* out,
                      std::string* err) {
  std::vector<const char*> argv{"tamro-import"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  support::memory_stream out_stream, err_stream;
  const int status = import_main(static_cast<int>(argv.size()), argv.data(),
                                 out_stream.file(), err_stream.file());
  *out = out_stream.text();
  *err = err_stream.text();
  return status;
}
