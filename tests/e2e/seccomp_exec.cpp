// Runs a program with chosen system calls failing, or killed at a chosen one,
// for the end-to-end tests of failures a real disk rarely shows (a read
// error, a flush that fails, a folder that cannot be locked) and of a kill at
// an exact moment.
//
// Usage: seccomp_exec --calls NAME[,NAME...]
//                     [--errno NAME | --kill-at N | --kill-at-file N]
//                     [--signal KILL|INT|TERM|HUP]
//                     [--kind file|dir] [--path REGEX] [--skip N]
//                     -- PROGRAM [ARGUMENT...]
//
// The program runs under a seccomp filter that hands each of the named calls
// to this process, which looks at the file the call is made on: for a call
// on a descriptor, the file it is open on, as the program's /proc entry
// shows it, when it is of the kind given; for a call that names a path, that
// path made absolute, its folder through any links (a rename: the new name).
// When the path matches REGEX (searched anywhere in it), the call fails with
// the errno, after the first N such calls have passed; or, with --kill-at,
// the program is killed (SIGKILL) at the Nth such call, before it is made;
// with --kill-at-file, at the Nth such call on any one file (one path).
// --signal sends another signal there instead of SIGKILL: it is pending
// while the call waits here, so the program's handler runs before the
// program goes past that call, which then goes on as if unmatched; the rule
// keeps watching, but only its first match signals. Every other call goes
// on as if unfiltered. So the program's own files can be told from the
// libraries the loader reads and from the folders it flushes, whatever
// descriptor numbers they get, and a kill lands at the same call on a quiet
// machine and a busy one.
//
// Exits with the program's exit code (128 + the signal when killed), 125
// when the filter cannot be set up here. Writes "seccomp_exec: matched N
// calls" and "seccomp_exec: failed N calls" on standard error at the end,
// one line per failed call, and "seccomp_exec: killed at call N" when it
// killed the program ("seccomp_exec: signalled at call N" for another
// signal).
#include <fcntl.h>
#include <limits.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <regex.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kSetupFailed = 125;

// How a call names the file it works on: by a descriptor, or by a path,
// relative to the folder of a descriptor or, without one, to the working
// folder.
struct Shape {
  uint32_t number;
  int fd;    // the descriptor's argument (a path call's folder), -1 for none
  int path;  // the path's argument, -1 for a call on a descriptor
};

const std::map<std::string_view, Shape> kCalls = {
    {"read", {SYS_read, 0, -1}},           {"pread64", {SYS_pread64, 0, -1}},
    {"readv", {SYS_readv, 0, -1}},         {"preadv", {SYS_preadv, 0, -1}},
    {"preadv2", {SYS_preadv2, 0, -1}},     {"copy_file_range", {SYS_copy_file_range, 0, -1}},
    {"sendfile", {SYS_sendfile, 1, -1}},   {"splice", {SYS_splice, 0, -1}},
    {"write", {SYS_write, 0, -1}},         {"pwrite64", {SYS_pwrite64, 0, -1}},
    {"writev", {SYS_writev, 0, -1}},       {"fsync", {SYS_fsync, 0, -1}},
    {"fdatasync", {SYS_fdatasync, 0, -1}}, {"sync_file_range", {SYS_sync_file_range, 0, -1}},
    {"ftruncate", {SYS_ftruncate, 0, -1}}, {"fallocate", {SYS_fallocate, 0, -1}},
    {"fchmod", {SYS_fchmod, 0, -1}},       {"fchown", {SYS_fchown, 0, -1}},
    {"open", {SYS_open, -1, 0}},           {"openat", {SYS_openat, 0, 1}},
    {"creat", {SYS_creat, -1, 0}},         {"mkdir", {SYS_mkdir, -1, 0}},
    {"mkdirat", {SYS_mkdirat, 0, 1}},      {"rename", {SYS_rename, -1, 1}},
    {"renameat", {SYS_renameat, 2, 3}},    {"renameat2", {SYS_renameat2, 2, 3}},
    {"unlink", {SYS_unlink, -1, 0}},       {"unlinkat", {SYS_unlinkat, 0, 1}},
    {"flock", {SYS_flock, 0, -1}},
};

const std::map<std::string_view, int> kSignals = {
    {"KILL", SIGKILL}, {"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP},
};

const std::map<std::string_view, int> kErrors = {
    {"EIO", EIO}, {"EINVAL", EINVAL}, {"ENOSPC", ENOSPC}, {"EROFS", EROFS}, {"EACCES", EACCES},
};

// A descriptor of this process, closed with its owner.
struct Fd {
  int fd = -1;
  explicit Fd(int value) : fd(value) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// A compiled POSIX extended expression, freed with its owner.
struct PathPattern {
  regex_t compiled{};
  bool set = false;
  PathPattern() = default;
  PathPattern(const PathPattern&) = delete;
  PathPattern& operator=(const PathPattern&) = delete;
  ~PathPattern() {
    if (set) regfree(&compiled);
  }
};

struct Rule {
  std::map<uint32_t, Shape> calls;  // by number
  int error = 0;
  long killAt = 0;        // 0: no kill
  bool eachFile = false;  // killAt counts the calls on each file apart
  int signal = SIGKILL;   // what is sent at killAt
  char kind = 0;          // 'f', 'd' or 0 for either
  PathPattern path;       // none set: any path
  long skip = 0;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "seccomp_exec: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(kSetupFailed);
}

[[noreturn]] void Usage(const std::string& what) {
  std::fprintf(stderr, "seccomp_exec: %s\n", what.c_str());
  std::exit(kSetupFailed);
}

// Hands every chosen call to the listener, lets everything else through.
int InstallFilter(const Rule& rule) {
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (const auto& [number, shape] : rule.calls) {
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) Fail("prctl");
  const long listener =
      syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter);
  if (listener < 0) Fail("seccomp");
  return static_cast<int>(listener);
}

void SendDescriptor(int socket, int fd) {
  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = space;
  message.msg_controllen = sizeof space;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  if (sendmsg(socket, &message, 0) != 1) Fail("sendmsg");
}

int ReceiveDescriptor(int socket) {
  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = space;
  message.msg_controllen = sizeof space;
  if (recvmsg(socket, &message, 0) != 1) return -1;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return -1;
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
  return fd;
}

std::string LinkTarget(const std::string& link) {
  char target[4096];
  const ssize_t size = readlink(link.c_str(), target, sizeof target - 1);
  return size < 0 ? std::string() : std::string(target, static_cast<size_t>(size));
}

// A string in the program's memory, read a page at a time so that no read
// runs into an unmapped page past its end; empty when unreadable.
std::string StringAt(pid_t pid, uint64_t address) {
  constexpr uint64_t kPage = 4096;
  std::string text;
  char chunk[kPage];
  while (text.size() < 4096) {
    iovec local{chunk, kPage - address % kPage};
    iovec remote{reinterpret_cast<void*>(address), local.iov_len};
    const ssize_t n = process_vm_readv(pid, &local, 1, &remote, 1, 0);
    if (n <= 0) return {};
    const auto* end = static_cast<const char*>(std::memchr(chunk, 0, static_cast<size_t>(n)));
    if (end != nullptr) return text.append(chunk, static_cast<size_t>(end - chunk));
    text.append(chunk, static_cast<size_t>(n));
    address += static_cast<uint64_t>(n);
  }
  return {};
}

// The path a path call names, made absolute, its folder through any links
// (its last part may not exist yet: a file being made, a new name).
std::string PathNamed(const Shape& shape, const seccomp_notif& call) {
  const std::string process = "/proc/" + std::to_string(call.pid);
  std::string path = StringAt(call.pid, call.data.args[shape.path]);
  if (path.empty()) return path;
  if (path[0] != '/') {
    const int folder = shape.fd < 0 ? AT_FDCWD : static_cast<int>(call.data.args[shape.fd]);
    const std::string base = LinkTarget(
        folder == AT_FDCWD ? process + "/cwd" : process + "/fd/" + std::to_string(folder));
    if (base.empty()) return {};
    path = base + "/" + path;
  }
  const size_t slash = path.find_last_of('/');
  const std::string given = slash == 0 ? "/" : path.substr(0, slash);
  // Folders found once: the program asks about the same few again and again.
  static std::map<std::string, std::string> found;
  auto known = found.find(given);
  if (known == found.end()) {
    char real[PATH_MAX];
    if (realpath(given.c_str(), real) == nullptr) return path;
    known = found.emplace(given, real).first;
  }
  const std::string& folder = known->second;
  return folder + (folder == "/" ? "" : "/") + path.substr(slash + 1);
}

// Whether the call the program is blocked in is one the rule is about, by
// the file it works on (target), as told above.
bool Matches(const Rule& rule, const seccomp_notif& call, std::string& target) {
  const auto found = rule.calls.find(static_cast<uint32_t>(call.data.nr));
  if (found == rule.calls.end()) return false;
  const Shape& shape = found->second;
  if (shape.path >= 0) {
    target = PathNamed(shape, call);
  } else {
    const std::string link = "/proc/" + std::to_string(call.pid) + "/fd/" +
                             std::to_string(static_cast<int>(call.data.args[shape.fd]));
    target = LinkTarget(link);
    struct stat info;
    if (target.empty() || stat(link.c_str(), &info) != 0) return false;
    if (rule.kind == 'f' && !S_ISREG(info.st_mode)) return false;
    if (rule.kind == 'd' && !S_ISDIR(info.st_mode)) return false;
  }
  if (target.empty()) return false;
  return !rule.path.set || regexec(&rule.path.compiled, target.c_str(), 0, nullptr, 0) == 0;
}

std::string NameOf(uint64_t number) {
  for (const auto& [name, shape] : kCalls) {
    if (shape.number == number) return std::string(name);
  }
  return std::to_string(number);
}

// Answers the program's calls until it has ended; returns its exit code.
int Supervise(const Rule& rule, int listener, pid_t child) {
  seccomp_notif_sizes sizes{};
  if (syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0) Fail("notification sizes");
  std::vector<char> request(std::max<size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)));
  std::vector<char> response(
      std::max<size_t>(sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp)));
  long matched = 0;
  std::map<std::string, long> matchedOn;  // by file
  long failed = 0;
  bool killed = false;
  bool signalled = false;  // a signal other than SIGKILL sent: only once
  int status = 0;
  for (;;) {
    pollfd wait{listener, POLLIN, 0};
    const int ready = poll(&wait, 1, 100);
    if (!killed && ready > 0 && (wait.revents & POLLIN)) {
      std::memset(request.data(), 0, request.size());
      auto* call = reinterpret_cast<seccomp_notif*>(request.data());
      if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, call) == 0) {
        std::memset(response.data(), 0, response.size());
        auto* answer = reinterpret_cast<seccomp_notif_resp*>(response.data());
        answer->id = call->id;
        answer->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        std::string target;
        if (Matches(rule, *call, target)) {
          ++matched;
          if ((rule.eachFile ? ++matchedOn[target] : matched) == rule.killAt && !signalled) {
            if (rule.signal == SIGKILL) {
              // Unanswered, the call is never made: the kill ends it where it waits.
              kill(child, SIGKILL);
              killed = true;
              std::fprintf(stderr, "seccomp_exec: killed at call %ld\n", matched);
              continue;
            }
            // Sent before the answer, so that it is pending while the call
            // waits: the handler runs before the program goes past this
            // call, never some calls later. Where the signal cuts the wait
            // short, the call is restarted after the handler and comes here
            // again, as an unmatched one.
            kill(child, rule.signal);
            signalled = true;
            std::fprintf(stderr, "seccomp_exec: signalled at call %ld\n", matched);
          } else if (rule.error != 0 && matched > rule.skip) {
            answer->flags = 0;
            answer->error = -rule.error;
            ++failed;
            std::fprintf(stderr, "seccomp_exec: failed %s on %s\n",
                         NameOf(static_cast<uint64_t>(call->data.nr)).c_str(), target.c_str());
          }
        }
        ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, answer);  // fails when the call was cut off
      }
      continue;
    }
    const pid_t done = waitpid(child, &status, killed ? 0 : WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) Fail("waitpid");
  }
  std::fprintf(stderr, "seccomp_exec: matched %ld calls\n", matched);
  std::fprintf(stderr, "seccomp_exec: failed %ld calls\n", failed);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char** argv) {
  Rule rule;
  int at = 1;
  for (; at < argc && std::string_view(argv[at]) != "--"; at += 2) {
    const std::string_view option = argv[at];
    if (at + 1 >= argc) Usage("no value for " + std::string(option));
    const std::string value = argv[at + 1];
    if (option == "--calls") {
      for (size_t start = 0; start <= value.size();) {
        const size_t comma = std::min(value.find(',', start), value.size());
        const auto found = kCalls.find(std::string_view(value).substr(start, comma - start));
        if (found == kCalls.end()) Usage("unknown call in " + value);
        rule.calls.emplace(found->second.number, found->second);
        start = comma + 1;
      }
    } else if (option == "--errno") {
      const auto found = kErrors.find(value);
      if (found == kErrors.end()) Usage("unknown errno " + value);
      rule.error = found->second;
    } else if (option == "--kill-at" || option == "--kill-at-file") {
      rule.killAt = std::stol(value);
      rule.eachFile = option == "--kill-at-file";
      if (rule.killAt < 1) Usage(std::string(option) + " counts from 1");
    } else if (option == "--signal") {
      const auto found = kSignals.find(value);
      if (found == kSignals.end()) Usage("unknown signal " + value);
      rule.signal = found->second;
    } else if (option == "--kind") {
      if (value != "file" && value != "dir") Usage("--kind is file or dir");
      rule.kind = value[0];
    } else if (option == "--path") {
      if (rule.path.set ||
          regcomp(&rule.path.compiled, value.c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
        Usage("bad or second --path " + value);
      }
      rule.path.set = true;
    } else if (option == "--skip") {
      rule.skip = std::stol(value);
    } else {
      Usage("unknown option " + std::string(option));
    }
  }
  if (at + 1 >= argc || rule.calls.empty() || (rule.error != 0 && rule.killAt != 0)) {
    Usage(
        "usage: seccomp_exec --calls NAMES [--errno NAME | --kill-at N | --kill-at-file N] "
        "[--signal KILL|INT|TERM|HUP] [--kind file|dir] [--path REGEX] [--skip N] "
        "-- PROGRAM [ARGUMENT...]");
  }

  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) Fail("socketpair");
  const pid_t child = fork();
  if (child < 0) Fail("fork");
  if (child == 0) {
    close(sockets[0]);
    const int listener = InstallFilter(rule);
    SendDescriptor(sockets[1], listener);
    close(listener);
    execvp(argv[at + 1], argv + at + 1);
    std::fprintf(stderr, "seccomp_exec: cannot run %s: %s\n", argv[at + 1], std::strerror(errno));
    _exit(127);
  }
  close(sockets[1]);
  const int listener = ReceiveDescriptor(sockets[0]);
  if (listener < 0) {
    int status = 0;
    waitpid(child, &status, 0);
    return kSetupFailed;  // the child has said why
  }
  return Supervise(rule, listener, child);
}
