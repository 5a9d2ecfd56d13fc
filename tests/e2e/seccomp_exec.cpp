// Runs a program with chosen system calls failing, for the end-to-end tests
// of failures a real disk rarely shows (a read error, a flush that fails).
//
// Usage: seccomp_exec --calls NAME[,NAME...] --errno NAME [--kind file|dir]
//                     [--path REGEX] [--skip N] -- PROGRAM [ARGUMENT...]
//
// The program runs under a seccomp filter that hands each of the named calls
// to this process, which looks at the descriptor the call is made on: when
// it is open on a file of the kind given whose path matches REGEX (searched
// anywhere in the path), the call fails with the errno, after the first N
// such calls have passed; every other call goes on as if unfiltered. So the
// program's own files can be told from the libraries the loader reads and
// from the folders it flushes, whatever descriptor numbers they get.
//
// Exits with the program's exit code (128 + the signal when killed), 125
// when the filter cannot be set up here. Writes "seccomp_exec: failed N
// calls" on standard error at the end, and one line per failed call.
#include <fcntl.h>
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
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// The calls that take a descriptor, with the position of the argument that
// names the file they read, write or flush.
const std::map<std::string_view, std::pair<uint32_t, unsigned>> kCalls = {
    {"read", {SYS_read, 0}},           {"pread64", {SYS_pread64, 0}},
    {"readv", {SYS_readv, 0}},         {"preadv", {SYS_preadv, 0}},
    {"preadv2", {SYS_preadv2, 0}},     {"copy_file_range", {SYS_copy_file_range, 0}},
    {"sendfile", {SYS_sendfile, 1}},   {"splice", {SYS_splice, 0}},
    {"write", {SYS_write, 0}},         {"pwrite64", {SYS_pwrite64, 0}},
    {"writev", {SYS_writev, 0}},       {"fsync", {SYS_fsync, 0}},
    {"fdatasync", {SYS_fdatasync, 0}}, {"sync_file_range", {SYS_sync_file_range, 0}},
    {"ftruncate", {SYS_ftruncate, 0}}, {"fallocate", {SYS_fallocate, 0}},
    {"fchmod", {SYS_fchmod, 0}},       {"fchown", {SYS_fchown, 0}},
};

const std::map<std::string_view, int> kErrors = {
    {"EIO", EIO}, {"EINVAL", EINVAL}, {"ENOSPC", ENOSPC}, {"EROFS", EROFS}, {"EACCES", EACCES},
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
  std::map<uint32_t, unsigned> calls;  // number → descriptor argument
  int error = 0;
  char kind = 0;     // 'f', 'd' or 0 for either
  PathPattern path;  // none set: any path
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
  for (const auto& [number, argument] : rule.calls) {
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

// Whether the call the program is blocked in is one to fail: the file its
// descriptor is open on, as the program's /proc entry shows it.
bool Matches(const Rule& rule, const seccomp_notif& call) {
  const auto found = rule.calls.find(static_cast<uint32_t>(call.data.nr));
  if (found == rule.calls.end()) return false;
  const std::string link = "/proc/" + std::to_string(call.pid) + "/fd/" +
                           std::to_string(static_cast<int>(call.data.args[found->second]));
  char target[4096];
  const ssize_t size = readlink(link.c_str(), target, sizeof target - 1);
  struct stat info;
  if (size < 0 || stat(link.c_str(), &info) != 0) return false;
  if (rule.kind == 'f' && !S_ISREG(info.st_mode)) return false;
  if (rule.kind == 'd' && !S_ISDIR(info.st_mode)) return false;
  if (!rule.path.set) return true;
  target[size] = '\0';
  return regexec(&rule.path.compiled, target, 0, nullptr, 0) == 0;
}

std::string NameOf(uint64_t number) {
  for (const auto& [name, call] : kCalls) {
    if (call.first == number) return std::string(name);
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
  long seen = 0;
  long failed = 0;
  int status = 0;
  for (;;) {
    pollfd wait{listener, POLLIN, 0};
    const int ready = poll(&wait, 1, 100);
    if (ready > 0 && (wait.revents & POLLIN)) {
      std::memset(request.data(), 0, request.size());
      auto* call = reinterpret_cast<seccomp_notif*>(request.data());
      if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, call) == 0) {
        std::memset(response.data(), 0, response.size());
        auto* answer = reinterpret_cast<seccomp_notif_resp*>(response.data());
        answer->id = call->id;
        answer->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        if (Matches(rule, *call) && seen++ >= rule.skip) {
          answer->flags = 0;
          answer->error = -rule.error;
          ++failed;
          std::fprintf(stderr, "seccomp_exec: failed %s on descriptor %d\n",
                       NameOf(static_cast<uint64_t>(call->data.nr)).c_str(),
                       static_cast<int>(call->data.args[0]));
        }
        ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, answer);  // fails when the call was cut off
      }
      continue;
    }
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) Fail("waitpid");
  }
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
        rule.calls.insert(found->second);
        start = comma + 1;
      }
    } else if (option == "--errno") {
      const auto found = kErrors.find(value);
      if (found == kErrors.end()) Usage("unknown errno " + value);
      rule.error = found->second;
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
  if (at + 1 >= argc || rule.calls.empty() || rule.error == 0) {
    Usage(
        "usage: seccomp_exec --calls NAMES --errno NAME [--kind file|dir] [--path REGEX] "
        "[--skip N] -- PROGRAM [ARGUMENT...]");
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
