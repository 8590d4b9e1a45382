// How tamro-import puts a collection in its folder, as any user can try it:
// the folder named through links of the user's own at any component, the
// missing folders on the way made and, on failure, removed again; and what
// a killed import left in its private folder, finished by the next one,
// while nothing else that looks like it is touched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "import.h"
#include "import_run.h"
#include "support/files.h"
#include "support/memory_file.h"
#include "support/temp_folder.h"

namespace {

constexpr char private_name[] = ".tamro-import-0123456789ab";

class Publish : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.path();
    ASSERT_FALSE(dir_.empty());
    char here[4096];
    ASSERT_NE(nullptr, getcwd(here, sizeof here));
    home_ = here;
    ASSERT_EQ(0, chdir(dir_.c_str()));
    write("v1.txt", "a || 1 ||\n");
    write("v2.txt", "ka || 1 ||\nkha || 2 ||\n");
  }
  void TearDown() override { ASSERT_EQ(0, chdir(home_.c_str())); }

  static void write(const std::string& name, const std::string& text) {
    support::put_file(name, text);
  }
  static std::string read(const std::string& name) {
    return support::read_file(name).value_or("<unread>");
  }
  static bool exists(const std::string& name) {
    struct stat st;
    return lstat(name.c_str(), &st) == 0;
  }
  static ino_t inode(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(0, lstat(name.c_str(), &st)) << name;
    return st.st_ino;
  }
  static std::set<std::string> names(const std::string& folder) {
    return support::folder_names(folder).value_or(std::set<std::string>{});
  }

  int run(const std::vector<std::string>& args) {
    return run_import(args, &out_, &err_);
  }

  const support::temp_folder folder_{"tamro-publish-test-"};
  std::string dir_, home_, out_, err_;
};

const std::set<std::string> collection = {"tamro.ini", "verses.txt"};

TEST_F(Publish, MakesTheMissingFoldersOfTheName) {
  const mode_t before = umask(027);
  const int status = run({"-o", "a/b/c", "v1.txt"});
  umask(before);
  ASSERT_EQ(0, status) << err_;
  EXPECT_EQ("a (1.01)||\n", read("a/b/c/verses.txt"));
  EXPECT_EQ(collection, names("a/b/c"));
  for (const char* folder : {"a", "a/b", "a/b/c"}) {
    struct stat st {};
    ASSERT_EQ(0, stat(folder, &st));
    EXPECT_EQ(0750u, st.st_mode & 07777) << folder << ": 0777 less the umask";
  }
}

// A run that gives up after making folders removes those it made, and only
// those: here tamro.ini could not name a file in a folder so deep.
TEST_F(Publish, RemovesTheFoldersItMadeWhenItGivesUp) {
  ASSERT_EQ(0, mkdir("kept", 0755));
  const std::string deep = "kept/" + std::string(60, 'd') + "/" +
                           std::string(60, 'e') + "/collection";
  EXPECT_EQ(1, run({"-o", deep, "v1.txt"}));
  EXPECT_NE(std::string::npos, err_.find("choose a shorter folder")) << err_;
  EXPECT_TRUE(exists("kept"));
  EXPECT_EQ(std::set<std::string>{}, names("kept"));
}

// The user's own links are followed wherever they stand in the name, with a
// relative target taken from the link's folder; a loop and a file on the
// way fail with the system's words, and nothing is made.
TEST_F(Publish, FollowsTheUsersOwnLinksAtEveryComponent) {
  ASSERT_EQ(0, mkdir("real", 0755));
  ASSERT_EQ(0, mkdir("real/inner", 0755));
  ASSERT_EQ(0, symlink("real", "to-real"));
  ASSERT_EQ(0, symlink("inner/..", "real/up"));  // relative, back to real
  ASSERT_EQ(0, symlink("to-real/up", "chain"));  // a link to links
  ASSERT_EQ(0, symlink(("loop"), "loop"));
  write("plain.txt", "");
  ASSERT_EQ(0, symlink("plain.txt", "to-file"));
  const struct {
    const char* name;
    const char* folder;
    const char* error;  // nullptr: written into real/c
  } rows[] = {
      {"LinkAtTheStart", "to-real/c", nullptr},
      {"LinksOnTheWay", "chain/inner/../c", nullptr},
      {"AbsoluteName", "", nullptr},
      {"Loop", "loop/c", "Too many levels of symbolic links"},
      {"FileOnTheWay", "to-file/c", "Not a directory"},
  };
  for (const auto& row : rows) {
    const std::string folder =
        row.folder[0] == '\0' ? dir_ + "/to-real/./up//c" : row.folder;
    const int status = run({"-o", folder, "v1.txt"});
    if (row.error == nullptr) {
      EXPECT_EQ(0, status) << row.name << ": " << err_;
      EXPECT_EQ("a (1.01)||\n", read("real/c/verses.txt")) << row.name;
      EXPECT_NE(std::string::npos,
                read("real/c/tamro.ini")
                    .find("VERSE_FILE=" + dir_ + "/real/c/verses.txt"))
          << row.name;
    } else {
      EXPECT_EQ(1, status) << row.name;
      EXPECT_EQ("tamro-import: " + folder + ": " + row.error + "\n", err_)
          << row.name;
    }
    support::remove_tree("real/c");
  }
  EXPECT_EQ((std::set<std::string>{"inner", "up"}), names("real"));
  EXPECT_EQ("", read("plain.txt"));
}

// A killed import left its private folder with its journal, and one file
// of two exchanged: the next import puts the old set back before anything
// else, and removes the folder. Where every name already holds the new
// file, the new set stays.
TEST_F(Publish, NextImportFinishesWhatAKilledOneLeft) {
  for (const bool all_new : {false, true}) {
    SCOPED_TRACE(all_new ? "every file exchanged" : "one file exchanged");
    support::remove_tree("c");
    ASSERT_EQ(0, mkdir("c", 0755));
    const std::string p = std::string("c/") + private_name;
    ASSERT_EQ(0, mkdir(p.c_str(), 0700));
    // As the killed run left it: verses.txt exchanged (the old one in P),
    // tamro.ini not yet, or also.
    write("c/verses.txt", "new verses\n");
    write(p + "/verses.txt", "old verses\n");
    write("c/tamro.ini", all_new ? "new settings\n" : "old settings\n");
    write(p + "/tamro.ini", all_new ? "old settings\n" : "new settings\n");
    const std::string settings_new = all_new ? "c/tamro.ini" : p + "/tamro.ini";
    const std::string settings_old = all_new ? p + "/tamro.ini" : "c/tamro.ini";
    struct stat folder {};
    ASSERT_EQ(0, stat("c", &folder));
    write(p + "/run", std::to_string(folder.st_dev) + " " +
                          std::to_string(inode("c/verses.txt")) + " " +
                          std::to_string(inode(p + "/verses.txt")) +
                          " 0 0 0 0 " + std::to_string(inode(settings_new)) +
                          " " + std::to_string(inode(settings_old)) + "\n");

    EXPECT_EQ(1, run({"-o", "c", "v1.txt"}));  // then the names are taken
    EXPECT_EQ(collection, names("c"));
    EXPECT_EQ(all_new ? "new verses\n" : "old verses\n", read("c/verses.txt"));
    EXPECT_EQ(all_new ? "new settings\n" : "old settings\n",
              read("c/tamro.ini"));
  }
}

// Only a folder of the user's own with a run file it can lock is taken for
// a private folder: a link by that name, a file by that name, and a folder
// whose journal is cut short are left as they are or, for the last,
// removed with nothing put back.
TEST_F(Publish, TakesOnlyTheUsersOwnFoldersForPrivateOnes) {
  ASSERT_EQ(0, run({"-o", "c", "v1.txt"})) << err_;
  const std::string verses = read("c/verses.txt");
  // A folder elsewhere that would pass for a private one, with a journal
  // that names the collection's verses as a new file on a free name, so
  // that finishing it would take them away.
  ASSERT_EQ(0, mkdir("decoy", 0700));
  struct stat folder {};
  ASSERT_EQ(0, stat("c", &folder));
  write("decoy/run", std::to_string(folder.st_dev) + " " +
                         std::to_string(inode("c/verses.txt")) +
                         " 0 0 0 0 0 0 0\n");
  const std::string as_link = "c/.tamro-import-aaaaaaaaaaaa";
  const std::string as_file = "c/.tamro-import-bbbbbbbbbbbb";
  const std::string cut_short = "c/.tamro-import-cccccccccccc";
  ASSERT_EQ(0, symlink("../decoy", as_link.c_str()));
  write(as_file, read("decoy/run"));
  ASSERT_EQ(0, mkdir(cut_short.c_str(), 0700));
  write(cut_short + "/run", std::to_string(folder.st_dev) + " " +
                                std::to_string(inode("c/verses.txt")));
  write(cut_short + "/verses.txt", "a killed run's new verses\n");

  EXPECT_EQ(1, run({"-o", "c", "v2.txt"}));
  EXPECT_EQ("tamro-import: " + dir_ +
                "/c/verses.txt exists; --force "
                "replaces it\n",
            err_);
  EXPECT_EQ(verses, read("c/verses.txt"));
  EXPECT_EQ((std::set<std::string>{"tamro.ini", "verses.txt",
                                   ".tamro-import-aaaaaaaaaaaa",
                                   ".tamro-import-bbbbbbbbbbbb"}),
            names("c"));
  EXPECT_EQ(std::set<std::string>{"run"}, names("decoy"));
  EXPECT_EQ(read("decoy/run"), read(as_file));
}

}  // namespace
