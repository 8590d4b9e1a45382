// publish.h: how tamro-import puts a collection's files in their folder,
// all of them or none, with nothing that another user put there steering
// it. The protocol is explained at the top of publish.cpp. Private to
// tamro-import.
#pragma once
#include <limits.h>

#include <cstddef>
#include <cstdio>

// dst = folder/name. 1: it does not fit.
template <std::size_t N>
[[nodiscard]] int join_path(char (&dst)[N], const char* folder,
                            const char* name) {
  const int n = std::snprintf(dst, N, "%s/%s", folder, name);
  return n > 0 && static_cast<std::size_t>(n) < N ? 0 : 1;
}

// The files of a collection: the three record files and the settings file.
inline constexpr int collection_file_count = 4;

struct collection_request {
  const char* program = nullptr;  // for messages
  std::FILE* err = nullptr;
  const char* folder = nullptr;  // as the user named it
  // Each file's name in the folder, and whether this import writes it.
  const char* names[collection_file_count] = {};
  bool used[collection_file_count] = {};
  bool force = false;  // replace the user's own files at the names
};

// Holds SIGINT, SIGTERM and SIGHUP back until release_stop_signals.
void hold_stop_signals();

// Takes any of them that came meanwhile and lets them through again.
// Returns the first that came and was not ignored, or 0.
int release_stop_signals();

// Opens the folder, making it and any folder missing above it, and sets
// folder_path to its absolute name. 0: open; 1: reported.
[[nodiscard]] int open_collection_folder(const collection_request& request,
                                         char (&folder_path)[PATH_MAX]);

// Finishes what ended imports left in the folder, checks every name, and
// opens a new file for each one written, for the caller to fill: files[i]
// (nullptr where unused). 0: open; 1: reported.
[[nodiscard]] int start_collection(std::FILE* (&files)[collection_file_count]);

// Closes the new files and puts each at its name: all of them, or none.
// 0: every file in place, the old ones gone; 1: reported, and
// discard_collection puts the old set back.
[[nodiscard]] int publish_collection();

// Puts the folder back as it was: the old files at their names, the new
// ones gone, and any folder that open_collection_folder made removed.
void discard_collection();

// Lets go of the folder, after publish_collection or discard_collection.
void close_collection();
