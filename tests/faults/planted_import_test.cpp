// tamro-import in a shared sticky folder, where another user plants what
// an import leaves or finishes: an old run file that names the owner's
// inodes, a private folder with a journal that would take the owner's
// files away, a link by such a name, a file or link at a name the import
// writes. The owner's imports act on none of them: the collection stays
// whole, every planted thing stays as it was, and a name the import would
// have to replace is refused. Another user's import leaves the owner's
// killed import alone, and the owner's next import finishes it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fault_support.h"

namespace faults {
namespace {

constexpr char foreign_name[] =
    " belongs to another user; --force replaces only the user's own files\n";

// A name and what stands there: the bytes of a file, a link's target, or
// "<folder>"; and its owner.
struct entry {
  std::string what;
  uid_t owner = 0;
  ino_t inode = 0;
  bool operator==(const entry&) const = default;
};
using folder_view = std::map<std::string, entry>;

// Everything below folder, links not followed.
void look(const std::string& folder, const std::string& prefix,
          folder_view* view) {
  for (const std::string& name :
       support::folder_names(folder).value_or(std::set<std::string>{})) {
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) continue;
    entry e{"", st.st_uid, st.st_ino};
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      const ssize_t n = readlink(path.c_str(), target, sizeof target);
      e.what = "-> " + std::string(target, n > 0 ? n : 0);
    } else if (S_ISDIR(st.st_mode)) {
      e.what = "<folder>";
      look(path, prefix + name + "/", view);
    } else {
      e.what = support::read_file(path).value_or("<unread>");
    }
    (*view)[prefix + name] = e;
  }
}

folder_view look(const std::string& folder) {
  folder_view view;
  look(folder, "", &view);
  return view;
}

class PlantedImport : public testing::Test {
 public:
  void SetUp() override {
    if (!can_run_as_test_users()) GTEST_SKIP() << "needs root and test users";
    ASSERT_EQ(0, chmod(root_.path().c_str(), 0755));
    ASSERT_EQ(0, chown(root_.path().c_str(), 0, 0));
    ASSERT_EQ(0, mkdir(home().c_str(), 0700));
    ASSERT_EQ(0, chown(home().c_str(), file_owner.uid, file_owner.gid));
    ASSERT_EQ(0, mkdir(shared().c_str(), 0700));
    ASSERT_EQ(0, chmod(shared().c_str(), 01777));  // as /tmp
    ASSERT_EQ(0, mkdir(planter().c_str(), 0755));
    ASSERT_EQ(0, chown(planter().c_str(), group_member.uid, group_member.gid));
    own(home() + "/v1.txt", "a || 1 ||\n");
    own(home() + "/v2.txt", "ka || 1 ||\nkha || 2 ||\n");
    own(home() + "/t2.txt", "first\n\nsecond\n");
    support::put_file(home() + "/secret.txt", "the owner's own\n", 0600,
                      file_owner.uid);
  }

  std::string home() const { return root_.file("home"); }
  std::string shared() const { return root_.file("shared"); }
  std::string planter() const { return root_.file("planter"); }
  std::string in_shared(const std::string& name) const {
    return shared() + "/" + name;
  }

  static void own(const std::string& path, const std::string& text) {
    support::put_file(path, text, 0644, file_owner.uid);
  }
  static void planted(const std::string& path, const std::string& text,
                      mode_t mode = 0666) {
    support::put_file(path, text, mode, group_member.uid);
  }
  static void planted_link(const std::string& target, const std::string& at) {
    ASSERT_EQ(0, symlink(target.c_str(), at.c_str()));
    ASSERT_EQ(0, lchown(at.c_str(), group_member.uid, group_member.gid));
  }
  static void planted_folder(const std::string& path) {
    ASSERT_EQ(0, mkdir(path.c_str(), 0777));
    ASSERT_EQ(0, chown(path.c_str(), group_member.uid, group_member.gid));
    ASSERT_EQ(0, chmod(path.c_str(), 0777));
  }

  // An import as user, from the owner's home.
  support::run_result import(std::vector<std::string> args,
                             const support::run_user& user = file_owner) {
    support::run_request request = {.program = TAMRO_IMPORT_BINARY,
                                    .args = std::move(args),
                                    .folder = home()};
    request.user = user;
    request.hang_limit = 30;
    return support::run_program(request);
  }

  // "DEV I0 0 I1 0 I2 0 I3 0": a journal whose run made the owner's files
  // at names that were free, and a file that is not at its name (inode 1),
  // so that finishing it would take the owner's files away.
  std::string journal_naming_the_owners_files() {
    struct stat folder {};
    EXPECT_EQ(0, stat(shared().c_str(), &folder));
    std::string text = std::to_string(folder.st_dev);
    for (const char* name :
         {"verses.txt", "translations.txt", "words.txt", "tamro.ini"}) {
      struct stat st {};
      const bool there = lstat(in_shared(name).c_str(), &st) == 0;
      text += " " + std::to_string(there ? st.st_ino : 1) + " 0";
    }
    return text + "\n";
  }

  temp_folder root_;
};

struct plant_case {
  const char* name;
  std::function<void(PlantedImport*)> plant;
  std::string refused;  // the name refused, in shared; empty: the run writes
};

TEST_F(PlantedImport, NothingPlantedSteersTheOwnersImports) {
  const plant_case cases[] = {
      {"OldRunFileNamingTheOwnersInodes",
       [](PlantedImport* t) {
         const std::string run = t->in_shared(".tamro-import-0123abcd");
         std::string inodes = t->journal_naming_the_owners_files();
         inodes = inodes.substr(inodes.find(' ') + 1);
         planted(run, inodes);
         planted(run + "-0", "planted verses\n");
       },
       ""},
      {"ForeignPrivateFolderWithAJournal",
       [](PlantedImport* t) {
         const std::string p = t->in_shared(".tamro-import-0123456789ab");
         planted_folder(p);
         planted(p + "/run", t->journal_naming_the_owners_files());
       },
       ""},
      {"ForeignLinkByAPrivateFoldersName",
       [](PlantedImport* t) {
         const std::string p = t->planter() + "/p";
         planted_folder(p);
         planted(p + "/run", t->journal_naming_the_owners_files());
         planted_link(p, t->in_shared(".tamro-import-aaaaaaaaaaaa"));
       },
       ""},
      {"ForeignFileAtANameToWrite",
       [](PlantedImport* t) {
         planted(t->in_shared("translations.txt"), "planted\n");
       },
       "translations.txt"},
      {"ForeignLinkAtANameToWrite",
       [](PlantedImport* t) {
         planted_link(t->home() + "/secret.txt",
                      t->in_shared("translations.txt"));
       },
       "translations.txt"},
  };
  for (const plant_case& row : cases) {
    SCOPED_TRACE(row.name);
    support::remove_tree(shared());
    ASSERT_EQ(0, mkdir(shared().c_str(), 0700));
    ASSERT_EQ(0, chmod(shared().c_str(), 01777));
    support::run_result r = import({"-o", shared(), "v1.txt"});
    ASSERT_EQ(0, r.status) << r.err;
    const folder_view owners = look(shared());
    row.plant(this);
    const folder_view before = look(shared());
    const folder_view planter_before = look(planter());

    r = import(
        {"--force", "--translations", "t2.txt", "-o", shared(), "v2.txt"});
    const folder_view after = look(shared());
    for (const auto& [name, e] : before) {
      if (owners.count(name) == 0) {
        EXPECT_EQ(1u, after.count(name)) << name << " planted, then gone";
        if (after.count(name) != 0) {
          EXPECT_EQ(e, after.at(name)) << name;
        }
      }
    }
    if (row.refused.empty()) {
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ("ka (1.01)||\nkha (1.02)||\n",
                support::read_file(in_shared("verses.txt")));
    } else {
      EXPECT_EQ(1, r.status);
      EXPECT_EQ("tamro-import: " + in_shared(row.refused) + foreign_name,
                r.err);
      EXPECT_EQ(before, after);
    }
    // The next import without --force finds the owner's names there still.
    r = import({"-o", shared(), "v1.txt"});
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("exists; --force replaces it"))
        << r.err;
    EXPECT_EQ(after, look(shared()));
    EXPECT_EQ(planter_before, look(planter()));
    EXPECT_EQ("the owner's own\n", support::read_file(home() + "/secret.txt"));
  }
}

// The owner's import was killed with one of two files exchanged: another
// user's import in the same folder refuses the owner's names and leaves the
// private folder alone, though it could see it; the owner's next import
// puts the old set back and removes it.
TEST_F(PlantedImport, AnotherUsersImportLeavesAKilledOneAlone) {
  ASSERT_EQ(0, import({"-o", shared(), "v1.txt"}).status);
  const std::string verses =
      support::read_file(in_shared("verses.txt")).value();
  const std::string settings =
      support::read_file(in_shared("tamro.ini")).value();
  const std::string p = in_shared(".tamro-import-0123456789ab");
  ASSERT_EQ(0, mkdir(p.c_str(), 0700));
  ASSERT_EQ(0, chown(p.c_str(), file_owner.uid, file_owner.gid));
  // As the killed run left it: the old verses exchanged into P.
  ASSERT_EQ(
      0, rename(in_shared("verses.txt").c_str(), (p + "/verses.txt").c_str()));
  own(in_shared("verses.txt"), "new verses\n");
  own(p + "/tamro.ini", "new settings\n");
  struct stat folder {
  }, fresh{}, old{}, fresh_settings{}, old_settings{};
  ASSERT_EQ(0, stat(shared().c_str(), &folder));
  ASSERT_EQ(0, stat(in_shared("verses.txt").c_str(), &fresh));
  ASSERT_EQ(0, stat((p + "/verses.txt").c_str(), &old));
  ASSERT_EQ(0, stat((p + "/tamro.ini").c_str(), &fresh_settings));
  ASSERT_EQ(0, stat(in_shared("tamro.ini").c_str(), &old_settings));
  support::put_file(p + "/run",
                    std::to_string(folder.st_dev) + " " +
                        std::to_string(fresh.st_ino) + " " +
                        std::to_string(old.st_ino) + " 0 0 0 0 " +
                        std::to_string(fresh_settings.st_ino) + " " +
                        std::to_string(old_settings.st_ino) + "\n",
                    0600, file_owner.uid);
  const folder_view killed = look(shared());

  support::put_file(planter() + "/v.txt", "ga || 1 ||\n", 0644,
                    group_member.uid);
  support::run_request other = {.program = TAMRO_IMPORT_BINARY,
                                .args = {"--force", "-o", shared(), "v.txt"},
                                .folder = planter()};
  other.user = group_member;
  const support::run_result r = support::run_program(other);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("tamro-import: " + in_shared("verses.txt") + foreign_name, r.err);
  EXPECT_EQ(killed, look(shared()));

  EXPECT_EQ(1, import({"-o", shared(), "v1.txt"}).status);
  EXPECT_EQ((std::set<std::string>{"tamro.ini", "verses.txt"}),
            support::folder_names(shared()));
  EXPECT_EQ(verses, support::read_file(in_shared("verses.txt")));
  EXPECT_EQ(settings, support::read_file(in_shared("tamro.ini")));
}

}  // namespace
}  // namespace faults
