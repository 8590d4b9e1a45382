// The settings file keeps what it is through an update, since an update
// rewrites the file itself and never replaces it: its inode, owner, group,
// mode, ACL, extended attributes, attribute flags and other links, whoever
// runs, in shared and sticky folders, and as a file bound over its name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fault_support.h"

namespace faults {
namespace {

const support::run_user acl_reader = {acl_user, acl_user, {acl_user}};

// What an update must keep of a file.
struct file_facts {
  ino_t inode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  nlink_t links = 0;
  int flags = 0;  // the attribute flags (FS_IOC_GETFLAGS); 0 where none
  std::map<std::string, std::string> xattrs;
  bool operator==(const file_facts&) const = default;
};

void PrintTo(const file_facts& facts, std::ostream* out) {
  *out << "inode " << facts.inode << ", owner " << facts.uid << ", group "
       << facts.gid << ", mode " << std::oct << facts.mode << std::dec << ", "
       << facts.links << " links, flags " << std::hex << facts.flags << std::dec
       << ", extended attributes:";
  for (const auto& [name, value] : facts.xattrs) {
    *out << " " << name << " (" << value.size() << " bytes)";
  }
}

file_facts facts_of(const std::string& path) {
  file_facts facts;
  struct stat st {};
  EXPECT_EQ(0, stat(path.c_str(), &st)) << path;
  facts.inode = st.st_ino;
  facts.uid = st.st_uid;
  facts.gid = st.st_gid;
  facts.mode = st.st_mode & 07777;
  facts.links = st.st_nlink;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &facts.flags) != 0) facts.flags = 0;
  if (fd >= 0) close(fd);
  char names[4096];
  const ssize_t size = listxattr(path.c_str(), names, sizeof names);
  for (const char* name = names; size > 0 && name < names + size;
       name += std::string(name).size() + 1) {
    char value[4096];
    const ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
    facts.xattrs[name] = std::string(value, n < 0 ? 0 : n);
  }
  return facts;
}

// An access ACL in the form the kernel keeps it in system.posix_acl_access:
// a version, then entries of tag, permission bits and id.
std::string acl_text(
    const std::vector<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>>&
        entries) {
  std::string text;
  const auto add = [&text](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      text.push_back(static_cast<char>(value >> (8 * i)));
  };
  add(2, 4);
  for (const auto& [tag, perm, id] : entries) {
    add(tag, 2);
    add(perm, 2);
    add(id, 4);
  }
  return text;
}

constexpr std::uint32_t no_id = 0xFFFFFFFF;
// 0600 with user:acl_user:rw-, and the mask rw- that it needs.
const std::string acl_with_second_user = acl_text({{0x01, 6, no_id},
                                                   {0x02, 6, acl_user},
                                                   {0x04, 0, no_id},
                                                   {0x10, 6, no_id},
                                                   {0x20, 0, no_id}});

// What a row adds to the settings file; "" when the machine can, else why
// the row is skipped.
using addition = std::function<std::string(const temp_folder&)>;

std::string no_addition(const temp_folder&) { return ""; }

std::string set_xattr(const temp_folder& folder, const char* name,
                      const std::string& value) {
  if (setxattr(folder.file("tamro.ini").c_str(), name, value.data(),
               value.size(), 0) == 0) {
    return "";
  }
  return errno == ENOTSUP
             ? std::string("the test folder's file system keeps no ") + name
             : std::string("setxattr ") + name + " failed";
}

// Sets the no-dump flag, which the owner may set, as chattr +d does.
std::string set_no_dump(const temp_folder& folder) {
  const int fd = open(folder.file("tamro.ini").c_str(), O_RDONLY | O_CLOEXEC);
  int flags = 0;
  const bool set =
      fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
      (flags |= FS_NODUMP_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  if (fd >= 0) close(fd);
  return set ? "" : "the test folder's file system keeps no attribute flags";
}

struct kept_row {
  std::string name;
  const support::run_user* runner;  // runs -n first
  const support::run_user* next;    // then runs -n, which must work as well
  unsigned folder_mode;  // the folder belongs to the owner and the group
  unsigned file_mode;
  gid_t file_group;
  addition add = no_addition;
  std::set<std::string> names = {"tamro.ini", "verses.txt"};
};

void PrintTo(const kept_row& row, std::ostream* out) { *out << row.name; }

const kept_row kept_rows[] = {
    {"MemberRunKeepsTheOwnersFile", &group_member, &file_owner, 0775, 0664,
     shared_group},
    {"OwnerRunKeepsTheSharedGroup", &file_owner, &group_member, 0775, 0660,
     shared_group},
    {"MemberRunInAStickyFolder", &group_member, &file_owner, 01777, 0664,
     shared_group},
    {"OwnerRunKeepsTheAclEntry", &file_owner, &acl_reader, 0755, 0600,
     file_owner.gid,
     [](const temp_folder& folder) {
       return set_xattr(folder, "system.posix_acl_access",
                        acl_with_second_user);
     }},
    {"OwnerRunKeepsExtendedAttributes", &file_owner, &file_owner, 0755, 0644,
     file_owner.gid,
     [](const temp_folder& folder) {
       return set_xattr(folder, "user.tamro-note", "kept");
     }},
    {"OwnerRunUpdatesEverySecondLink",
     &file_owner,
     &file_owner,
     0755,
     0644,
     file_owner.gid,
     [](const temp_folder& folder) {
       return link(folder.file("tamro.ini").c_str(),
                   folder.file("other.ini").c_str()) == 0
                  ? ""
                  : "link failed";
     },
     {"other.ini", "tamro.ini", "verses.txt"}},
    {"OwnerRunKeepsAttributeFlags", &file_owner, &file_owner, 0755, 0644,
     file_owner.gid, set_no_dump},
};

class KeptFile : public testing::TestWithParam<kept_row> {};

TEST_P(KeptFile, KeepsWhatTheSettingsFileIs) {
  const kept_row& row = GetParam();
  // The owner's own rows run as whoever runs the tests where no test user
  // can be had; so does the row of the ACL entry, which the owner may set
  // for any user: both its runs are then the tester's.
  const bool as_tester = !can_run_as_test_users();
  if (as_tester && (row.runner != &file_owner ||
                    (row.next != &file_owner && row.next != &acl_reader))) {
    GTEST_SKIP() << "needs root, and setuid to test users, to run as an "
                    "owner and a member of a shared group";
  }
  temp_folder folder;
  write_collection(folder, support::today_in(run_tz), 1);
  const std::string settings = folder.file("tamro.ini");
  if (!as_tester) {
    ASSERT_EQ(0, chown(folder.path().c_str(), file_owner.uid, shared_group));
    ASSERT_EQ(0, chown(settings.c_str(), file_owner.uid, row.file_group));
  }
  ASSERT_EQ(0, chmod(folder.path().c_str(), row.folder_mode));
  ASSERT_EQ(0, chmod(settings.c_str(), row.file_mode));
  const std::string why_not = row.add(folder);
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  const file_facts before = facts_of(settings);

  int rec = 1;
  for (const support::run_user* user : {row.runner, row.next}) {
    ++rec;
    support::run_request request =
        tamro_run({"-fi", "tamro.ini", "-n", "-v"}, folder.path());
    if (!as_tester) request.user = *user;
    const support::run_result result = support::run_program(request);
    EXPECT_EQ(0, result.status) << "run as " << user->uid;
    EXPECT_EQ(banner, result.err) << "run as " << user->uid;
    EXPECT_EQ(verse_output(rec), result.out) << "run as " << user->uid;
    for (const std::string& name : row.names) {
      if (name == "verses.txt") continue;
      EXPECT_EQ(settings_text(support::today_in(run_tz), rec),
                support::read_file(folder.file(name)).value_or("<missing>"))
          << name << " after the run as " << user->uid;
    }
    EXPECT_EQ(before, facts_of(settings)) << "after the run as " << user->uid;
    EXPECT_EQ(row.names, support::folder_names(folder.path()));
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, KeptFile, testing::ValuesIn(kept_rows),
                         [](const testing::TestParamInfo<kept_row>& row) {
                           return row.param.name;
                         });

// A file bound over the settings file's name, as containers mount one: the
// run rewrites the bound file, and the one beneath the mount point stays.
TEST(SettingsFileBoundOverItsName, IsUpdatedInPlace) {
  temp_folder folder;
  write_collection(folder, support::today_in(run_tz), 1);
  ASSERT_EQ(0, mkdir(folder.file("store").c_str(), 0755));
  const std::string bound = folder.file("store/tamro.ini");
  support::put_file(bound, settings_text(support::today_in(run_tz), 1), 0644,
                    support::nobody);
  support::run_request request =
      tamro_run({"-fi", "tamro.ini", "-n", "-v"}, folder.path());
  request.bind_source = bound;
  request.bind_target = folder.file("tamro.ini");
  const support::run_result result = support::run_program(request);
  if (result.status == support::cannot_bind) {
    GTEST_SKIP() << "cannot make a mount namespace and a bind mount here";
  }
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(banner, result.err);
  EXPECT_EQ(verse_output(2), result.out);
  EXPECT_EQ(settings_text(support::today_in(run_tz), 2),
            support::read_file(bound).value_or("<missing>"));
  // The file beneath the mount point is not the settings file of the run.
  EXPECT_EQ(settings_text(support::today_in(run_tz), 1),
            support::read_file(folder.file("tamro.ini")).value_or("<missing>"));
  EXPECT_EQ((std::set<std::string>{"store", "tamro.ini", "verses.txt"}),
            support::folder_names(folder.path()));
  EXPECT_EQ(std::set<std::string>{"tamro.ini"},
            support::folder_names(folder.file("store")));
}

// The settings file bound on its own at another name, as a container
// mounts one, and runs through the first name: the file is rewritten
// itself, so both names keep showing one file.
TEST(SettingsFileBoundElsewhere, IsUpdatedInPlaceThroughItsOwnName) {
  temp_folder folder;
  write_collection(folder, support::today_in(run_tz), 1);
  const std::string settings = folder.file("tamro.ini");
  support::put_file(folder.file("view.ini"), "", 0644, support::nobody);
  struct stat before {};
  ASSERT_EQ(0, stat(settings.c_str(), &before));
  support::run_request request =
      tamro_run({"-fi", "tamro.ini", "-n", "-v"}, folder.path());
  request.bind_source = settings;
  request.bind_target = folder.file("view.ini");
  const support::run_result result = support::run_program(request);
  if (result.status == support::cannot_bind) {
    GTEST_SKIP() << "cannot make a mount namespace and a bind mount here";
  }
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(banner, result.err);
  EXPECT_EQ(verse_output(2), result.out);
  struct stat after {};
  ASSERT_EQ(0, stat(settings.c_str(), &after));
  EXPECT_EQ(before.st_ino, after.st_ino) << "the name was given a new file";
  EXPECT_EQ(settings_text(support::today_in(run_tz), 2),
            support::read_file(settings).value_or("<missing>"));
  EXPECT_EQ((std::set<std::string>{"tamro.ini", "verses.txt", "view.ini"}),
            support::folder_names(folder.path()));
}

}  // namespace
}  // namespace faults
