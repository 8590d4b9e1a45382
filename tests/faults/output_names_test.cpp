// The names that tamro -itxm, tamro -itxpc and tamro-render -o write: what
// another user planted there is never followed or waited on. A link is
// followed only when it belongs to the running user or to root, in any
// folder; a FIFO or a folder is refused at once; the user's own file and
// own link are written as always. A refusal names the file and says why,
// writes nothing else and ends with status 1.
//
// Where no test user can be had, the rows that need no second user run as
// whoever runs the tests, in folders of that user's own: the FIFO and the
// folder at the name are then that user's, and refused all the same.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "fault_support.h"

namespace faults {
namespace {

constexpr char why_foreign_link[] =
    ": a link that belongs to another user: not followed\n";
constexpr char why_fifo[] = ": a FIFO, not a regular file: not written\n";
constexpr char why_folder[] = ": Is a directory\n";

const std::string secret = "the owner's own private text\n";
// Longer than what the writers write, so that what is left of it shows.
const std::string old_text(300, 'o');
// A markup file for tamro-render: one verse line.
const std::string markup = "ka kha \\\\\n";

// What stands at the output name before the run.
enum class planted {
  nothing,
  foreign_link,  // the member's link to the owner's private file
  root_link,     // root's link to a file of the owner's
  own_link,      // the owner's link to a file of its own
  fifo,          // a FIFO that no one reads, the member's
  folder,        // a folder, the member's
  own_file       // the owner's regular file, holding an old text
};

// The folders that output names stand in.
struct place {
  const char* name;
  mode_t mode;
  uid_t owner;
  gid_t group;
};
const place places[] = {
    {"sticky", 01777, 0, 0},                            // as /tmp
    {"group", 02770, file_owner.uid, shared_group},     // a team's folder
    {"private", 0755, file_owner.uid, file_owner.gid},  // the owner's own
};

struct output_case {
  const char* name;
  planted what;
  std::string refusal;  // empty: the run writes, status 0
  bool needs_others;    // another user's or root's link: needs root
};

const output_case output_cases[] = {
    {"ForeignLinkRefused", planted::foreign_link, why_foreign_link, true},
    {"FifoRefusedAtOnce", planted::fifo, why_fifo, false},
    {"FolderRefused", planted::folder, why_folder, false},
    {"NewFileMade", planted::nothing, "", false},
    {"OwnFileReplaced", planted::own_file, "", false},
    {"OwnLinkFollowed", planted::own_link, "", false},
    {"RootsLinkFollowed", planted::root_link, "", true},
};

// The three writers, as the owner runs them from its home folder.
enum class writer { itxm, itxpc, render };
const struct {
  const char* name;
  writer w;
} writers[] = {{"itxm", writer::itxm},
               {"itxpc", writer::itxpc},
               {"render", writer::render}};

support::run_request writer_run(writer w, const std::string& home,
                                const std::string& out,
                                const support::run_user& owner) {
  support::run_request request;
  if (w == writer::render) {
    request = {.program = TAMRO_RENDER_BINARY,
               .args = {"-o", out, "in.itx"},
               .folder = home};
  } else {
    request = tamro_run({"-fi", "tamro.ini", "-s", "1.02", "-v",
                         w == writer::itxm ? "-itxm" : "-itxpc", out},
                        home);
  }
  request.user = owner;
  request.hang_limit = 20;  // a FIFO that blocked the run would hang it
  return request;
}

class OutputName : public testing::TestWithParam<output_case> {
 protected:
  void SetUp() override {
    if (!can_run_as_test_users()) {
      // Only a row of the table may do without the test users.
      const bool row = testing::UnitTest::GetInstance()
                           ->current_test_info()
                           ->value_param() != nullptr;
      if (!row || GetParam().needs_others) {
        GTEST_SKIP() << "needs root and test users";
      }
      owner_ = member_ = support::run_user(getuid(), getgid(), {});
      for (place& p : places_) {
        p.owner = owner_.uid;
        p.group = owner_.gid;
      }
    }
    ASSERT_EQ(0, chmod(root_.path().c_str(), 0755));
    if (support::is_root()) {
      ASSERT_EQ(0, chown(root_.path().c_str(), 0, 0));
    }
    ASSERT_EQ(0, mkdir(home().c_str(), 0700));
    ASSERT_EQ(0, chown(home().c_str(), owner_.uid, owner_.gid));
    std::string verses;
    for (const std::string& record : verse_records) verses += record;
    put(home() + "/verses.txt", verses, 0644);
    put(home() + "/tamro.ini", settings_text(1, 1), 0644);
    put(home() + "/in.itx", markup, 0644);
    put(home() + "/secret.txt", secret, 0600);
  }

  std::string home() const { return root_.file("home"); }

  void put(const std::string& path, const std::string& text, mode_t mode) {
    support::put_file(path, text, mode, owner_.uid);
  }

  support::run_request writer_run(writer w, const std::string& out) const {
    return faults::writer_run(w, home(), out, owner_);
  }

  // 150 runs of the writers in turn at out while another user races them:
  // each writes, or refuses a link that is not the owner's.
  void race_writers(const std::string& out, int* written, int* refused) {
    *written = *refused = 0;
    for (int i = 0; i < 150; ++i) {
      const writer w = writers[i % 3].w;
      const support::run_result r = support::run_program(writer_run(w, out));
      ASSERT_FALSE(r.timed_out);
      if (r.status == 0) {
        ++*written;
      } else {
        ++*refused;
        EXPECT_NE(std::string::npos, r.err.find(why_foreign_link)) << r.err;
      }
    }
  }

  // The bytes that a writer puts in a new file of the owner's own.
  std::string reference(writer w) {
    const support::run_result r =
        support::run_program(writer_run(w, home() + "/ref.out"));
    EXPECT_EQ(0, r.status) << r.err;
    const std::string bytes =
        support::read_file(home() + "/ref.out").value_or("<missing>");
    EXPECT_NE("", bytes);
    std::remove((home() + "/ref.out").c_str());
    return bytes;
  }

  // Makes folder p and plants what at its name "out"; where a link leads,
  // *target names the file.
  void plant(const place& p, planted what, std::string* target) {
    const std::string folder = root_.file(p.name);
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    ASSERT_EQ(0, chown(folder.c_str(), p.owner, p.group));
    ASSERT_EQ(0, chmod(folder.c_str(), p.mode));
    const std::string out = folder + "/out";
    *target = out;
    switch (what) {
      case planted::nothing:
        break;
      case planted::foreign_link:
        *target = home() + "/secret.txt";
        ASSERT_EQ(0, symlink(target->c_str(), out.c_str()));
        ASSERT_EQ(0, lchown(out.c_str(), group_member.uid, group_member.gid));
        break;
      case planted::root_link:
      case planted::own_link:
        *target = home() + "/linked.out";
        put(*target, old_text, 0644);
        ASSERT_EQ(0, symlink(target->c_str(), out.c_str()));
        if (what == planted::own_link) {
          ASSERT_EQ(0, lchown(out.c_str(), owner_.uid, owner_.gid));
        }
        break;
      case planted::fifo:
        ASSERT_EQ(0, mkfifo(out.c_str(), 0666));
        ASSERT_EQ(0, chown(out.c_str(), member_.uid, member_.gid));
        break;
      case planted::folder:
        ASSERT_EQ(0, mkdir(out.c_str(), 0777));
        ASSERT_EQ(0, chown(out.c_str(), member_.uid, member_.gid));
        break;
      case planted::own_file:
        put(out, old_text, 0644);
        break;
    }
  }

  temp_folder root_;
  // The owner who writes, and the member who plants a FIFO or a folder:
  // the test users, or both the running user where none can be had.
  support::run_user owner_ = file_owner;
  support::run_user member_ = group_member;
  place places_[3] = {places[0], places[1], places[2]};
};

TEST_P(OutputName, IsWrittenOnlyWhereTheOwnerMeant) {
  const output_case& row = GetParam();
  for (const auto& wr : writers) {
    const std::string expected = reference(wr.w);
    for (const place& p : places_) {
      SCOPED_TRACE(std::string(wr.name) + " in the " + p.name + " folder");
      std::string target;
      plant(p, row.what, &target);
      const std::string out = root_.file(p.name) + "/out";
      const auto names = support::folder_names(root_.file(p.name));
      const std::string settings_before =
          support::read_file(home() + "/tamro.ini").value_or("");

      const support::run_result r = support::run_program(writer_run(wr.w, out));

      ASSERT_FALSE(r.timed_out);
      EXPECT_EQ(0, r.signal);
      if (row.refusal.empty()) {
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ(expected, support::read_file(target).value_or("<missing>"));
        if (row.what != planted::nothing && row.what != planted::own_file) {
          struct stat st {};
          EXPECT_EQ(0, lstat(out.c_str(), &st));
          EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
        }
      } else {
        EXPECT_EQ(1, r.status);
        EXPECT_EQ("", r.out);
        EXPECT_EQ(wr.w == writer::render ? "tamro-render: " + out + row.refusal
                                         : banner + out + row.refusal,
                  r.err);
        EXPECT_EQ(names, support::folder_names(root_.file(p.name)));
        EXPECT_EQ(settings_before,
                  support::read_file(home() + "/tamro.ini").value_or(""));
      }
      EXPECT_EQ(secret, support::read_file(home() + "/secret.txt"));
      support::remove_tree(root_.file(p.name));
      std::remove((home() + "/linked.out").c_str());
    }
  }
}

// Another member of the group swaps a link to the owner's private file and
// a file of its own in and out of the output name, as fast as it can, while
// the owner's runs write there: a run writes the member's file or refuses
// the link, and never reaches the private file.
TEST_F(OutputName, RaceWithASwappedLinkNeverReachesTheOwnersFile) {
  std::string target;
  plant(places[1], planted::nothing, &target);
  const std::string folder = root_.file(places[1].name);
  const std::string victim = home() + "/secret.txt";
  const support::started_run swapper = support::start_function(
      {.folder = folder, .user = group_member, .hang_limit = 60}, [&] {
        for (int i = 0; i < 2000000 && access("stop", F_OK) != 0; ++i) {
          (void)unlink("link.new");
          if (symlink(victim.c_str(), "link.new") != 0) return 1;
          (void)rename("link.new", "out");
          const int fd = open("file.new", O_WRONLY | O_CREAT | O_TRUNC, 0666);
          if (fd == -1 || fchmod(fd, 0666) != 0) return 1;
          close(fd);
          (void)rename("file.new", "out");
        }
        return 0;
      });
  int written = 0, refused = 0;
  ASSERT_NO_FATAL_FAILURE(race_writers(folder + "/out", &written, &refused));
  put(folder + "/stop", "", 0644);
  EXPECT_EQ(0, support::finish_run(swapper).status);
  EXPECT_EQ(secret, support::read_file(victim));
  std::printf("150 runs against a swapped link: %d written, %d refused\n",
              written, refused);
}

// The same race on the way to the name: the member exchanges a folder of
// its own and a link to the owner's private folder, as fast as it can,
// while the owner's writers write into that folder. A run writes into the
// member's folder or refuses the link, and never makes a file in the
// owner's.
TEST_F(OutputName, RaceWithASwappedFolderLinkNeverReachesTheOwnersFolder) {
  std::string target;
  plant(places[0], planted::nothing, &target);
  const std::string sticky = root_.file(places[0].name);
  const std::string victim = home() + "/private";
  ASSERT_EQ(0, mkdir(victim.c_str(), 0700));
  ASSERT_EQ(0, chown(victim.c_str(), file_owner.uid, file_owner.gid));
  const support::started_run swapper = support::start_function(
      {.folder = sticky, .user = group_member, .hang_limit = 60}, [&] {
        if (mkdir("d", 0777) != 0 || chmod("d", 0777) != 0 ||
            symlink(victim.c_str(), "l") != 0) {
          return 1;
        }
        for (int i = 0; i < 2000000 && access("stop", F_OK) != 0; ++i) {
          if (renameat2(AT_FDCWD, "d", AT_FDCWD, "l", RENAME_EXCHANGE) != 0) {
            return 1;
          }
        }
        return 0;
      });
  int written = 0, refused = 0;
  ASSERT_NO_FATAL_FAILURE(race_writers(sticky + "/d/out", &written, &refused));
  put(sticky + "/stop", "", 0644);
  EXPECT_EQ(0, support::finish_run(swapper).status);
  EXPECT_EQ(std::set<std::string>{}, support::folder_names(victim));
  std::printf(
      "150 runs against a swapped folder link: %d written, %d refused\n",
      written, refused);
}

// tamro-import's folder by the same rule: another user's link to the
// owner's collection, planted in a sticky or a group folder, is refused and
// the collection stays as it was; the owner's own link is followed.
TEST_F(OutputName, ImportFollowsOnlyTheOwnersFolderLink) {
  put(home() + "/v.txt", "ka || 1 ||\n", 0644);
  const std::string collection = home() + "/collection";
  ASSERT_EQ(0, mkdir(collection.c_str(), 0755));
  ASSERT_EQ(0, chown(collection.c_str(), file_owner.uid, file_owner.gid));
  put(collection + "/verses.txt", secret, 0644);
  put(collection + "/tamro.ini", secret, 0644);
  for (const place& p : {places[0], places[1]}) {
    std::string unused;
    plant(p, planted::nothing, &unused);
    const std::string link = root_.file(p.name) + "/coll";
    ASSERT_EQ(0, symlink(collection.c_str(), link.c_str()));
    ASSERT_EQ(0, lchown(link.c_str(), group_member.uid, group_member.gid));
    support::run_request request = {.program = TAMRO_IMPORT_BINARY,
                                    .args = {"--force", "-o", link, "v.txt"},
                                    .folder = home()};
    request.user = file_owner;
    support::run_result r = support::run_program(request);
    EXPECT_EQ(1, r.status) << p.name;
    EXPECT_EQ("tamro-import: " + link + why_foreign_link, r.err) << p.name;
    EXPECT_EQ(secret, support::read_file(collection + "/verses.txt"));
    EXPECT_EQ(secret, support::read_file(collection + "/tamro.ini"));
    ASSERT_EQ(0, lchown(link.c_str(), file_owner.uid, file_owner.gid));
    r = support::run_program(request);
    EXPECT_EQ(0, r.status) << p.name << ": " << r.err;
    EXPECT_EQ("ka (1.01)||\n", support::read_file(collection + "/verses.txt"));
    put(collection + "/verses.txt", secret, 0644);
    put(collection + "/tamro.ini", secret, 0644);
    support::remove_tree(root_.file(p.name));
  }
}

// The same rule holds at every component of the name, not only at its
// end: the owner's writers, and tamro-import's folder, pass another user's
// link on the way to the owner's private folder only to refuse it, alone
// or reached through a link of the owner's own; a link of the owner's or
// root's on the way is followed.
TEST_F(OutputName, FollowsALinkOnTheWayOnlyOfTheOwnerOrRoot) {
  const std::string folder = home() + "/private";
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  ASSERT_EQ(0, chown(folder.c_str(), file_owner.uid, file_owner.gid));
  put(home() + "/v.txt", "ka || 1 ||\n", 0644);
  std::string unused;
  plant(places[0], planted::nothing, &unused);
  const std::string sticky = root_.file(places[0].name);
  const auto link = [&](const std::string& target, const std::string& name,
                        uid_t owner) {
    const std::string at = sticky + "/" + name;
    ASSERT_EQ(0, symlink(target.c_str(), at.c_str()));
    ASSERT_EQ(0, lchown(at.c_str(), owner, owner));
  };
  link(folder, "foreign", group_member.uid);
  link(folder, "roots", 0);
  link(folder, "own", file_owner.uid);
  link("foreign", "own-to-foreign", file_owner.uid);
  link("../home/private", "foreign-relative", group_member.uid);
  const struct {
    const char* link;
    bool followed;
  } rows[] = {{"foreign", false},
              {"roots", true},
              {"own", true},
              {"own-to-foreign", false},
              {"foreign-relative", false}};
  for (const auto& row : rows) {
    for (const auto& wr : writers) {
      SCOPED_TRACE(std::string(wr.name) + " through " + row.link);
      const std::string expected = reference(wr.w);
      const std::string out = sticky + "/" + row.link + "/new.out";
      const support::run_result r = support::run_program(writer_run(wr.w, out));
      if (row.followed) {
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ(expected, support::read_file(folder + "/new.out"));
      } else {
        EXPECT_EQ(1, r.status);
        EXPECT_EQ(wr.w == writer::render
                      ? "tamro-render: " + out + why_foreign_link
                      : banner + out + why_foreign_link,
                  r.err);
        EXPECT_EQ(std::set<std::string>{}, support::folder_names(folder));
      }
      std::remove((folder + "/new.out").c_str());
    }
    SCOPED_TRACE(std::string("tamro-import through ") + row.link);
    const std::string collection = sticky + "/" + row.link + "/coll/inner";
    support::run_request request = {.program = TAMRO_IMPORT_BINARY,
                                    .args = {"-o", collection, "v.txt"},
                                    .folder = home()};
    request.user = file_owner;
    const support::run_result r = support::run_program(request);
    if (row.followed) {
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ("ka (1.01)||\n",
                support::read_file(folder + "/coll/inner/verses.txt"));
    } else {
      EXPECT_EQ(1, r.status);
      EXPECT_EQ("tamro-import: " + collection + why_foreign_link, r.err);
      EXPECT_EQ(std::set<std::string>{}, support::folder_names(folder));
    }
    support::remove_tree(folder + "/coll");
  }
  EXPECT_EQ(secret, support::read_file(home() + "/secret.txt"));
}

INSTANTIATE_TEST_SUITE_P(Faults, OutputName, testing::ValuesIn(output_cases),
                         [](const testing::TestParamInfo<output_case>& row) {
                           return row.param.name;
                         });

}  // namespace
}  // namespace faults
