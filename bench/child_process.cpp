/*
 * Starts a program in a child process, waits for it and reports exit code, time and memory, by two
 * routes that end in the same Wait. StartLauncher forks a helper that stays in Serve; RunChild
 * sends it a request over one pipe and blocks on the other until the answer comes. SpawnChild
 * starts the child from the calling process and needs no helper. The pipe ends are globals without
 * a lock and messages carry no identifier, so one RunChild must finish before the next begins.
 */
#include "bench/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace {

// Stays -1 until StartLauncher has run, which is how RunChild detects a missing start.
int toLauncher = -1;
int fromLauncher = -1;

void WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // A pipe may take fewer bytes than offered, so the loop goes on from the first unsent byte.
    const ssize_t n = write(fd, p, size);
    if (n <= 0) throw std::runtime_error("launcher pipe closed");
    p += n;
    size -= static_cast<size_t>(n);
  }
}

// False at the end of the pipe before the first byte.
bool ReadAll(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, p + done, size - done);
    if (n <= 0) {
      if (done == 0) return false;
      throw std::runtime_error("launcher pipe cut");
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

void WriteText(int fd, const std::string& text) {
  // The length goes in native byte order, as both ends are the same program: "abc" takes 4 + 3 = 7
  // bytes.
  const uint32_t size = static_cast<uint32_t>(text.size());
  WriteAll(fd, &size, sizeof size);
  WriteAll(fd, text.data(), text.size());
}

bool ReadText(int fd, std::string& text) {
  uint32_t size;
  if (!ReadAll(fd, &size, sizeof size)) return false;
  text.resize(size);
  return size == 0 || ReadAll(fd, text.data(), size);
}

// The pointers borrow from argv, which must outlive the result; execv and posix_spawn need the
// closing null.
std::vector<char*> Arguments(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  return args;
}

// The forked child of the single-threaded helper may change its environment.
[[noreturn]] void Exec(const std::vector<std::string>& argv, const std::string& cwd,
                       const std::vector<std::string>& env) {
  const int devNull = open("/dev/null", O_RDWR);
  if (devNull < 0 || dup2(devNull, 0) < 0 || dup2(devNull, 1) < 0 || chdir(cwd.c_str()) != 0) {
    // _exit, unlike exit, runs no exit handlers and flushes no stdio buffers copied from the
    // parent.
    _exit(127);
  }
  for (const std::string& entry : env) {
    // putenv keeps the pointer itself, so env must stay alive until execv replaces the process.
    if (putenv(const_cast<char*>(entry.c_str())) != 0) _exit(127);
  }
  execv(argv[0].c_str(), Arguments(argv).data());
  _exit(127);
}

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

ChildResult Wait(pid_t pid, std::chrono::steady_clock::time_point start) {
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this one child, where getrusage would mix in children waited for
  // earlier.
  if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
  ChildResult result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.peakBytes = static_cast<uint64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
  result.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  return result;
}

ChildResult Launch(const std::vector<std::string>& argv, const std::string& cwd,
                   const std::vector<std::string>& env) {
  // Taken before the fork, so that the cost of forking counts in the wall time.
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) Exec(argv, cwd, env);
  return Wait(pid, start);
}

// The helper's loop: one request (argument count, arguments, folder,
// environment count, entries), one answer, until the pipe closes.
[[noreturn]] void Serve(int in, int out) {
  for (;;) {
    uint32_t count;
    if (!ReadAll(in, &count, sizeof count)) _exit(0);
    std::vector<std::string> argv(count);
    for (std::string& arg : argv) ReadText(in, arg);
    std::string cwd;
    ReadText(in, cwd);
    uint32_t entries = 0;
    ReadAll(in, &entries, sizeof entries);
    std::vector<std::string> env(entries);
    for (std::string& entry : env) ReadText(in, entry);
    const ChildResult result = Launch(argv, cwd, env);
    // Sent as raw bytes, so ChildResult must stay free of pointers and of members that own memory,
    // such as strings.
    WriteAll(out, &result, sizeof result);
  }
}

}  // namespace

void StartLauncher() {
  int requests[2], answers[2];
  if (pipe(requests) != 0 || pipe(answers) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // While the helper held this write end itself, its read would never see the pipe close and
    // Serve would not end.
    close(requests[1]);
    close(answers[0]);
    Serve(requests[0], answers[1]);
  }
  close(requests[0]);
  // With this copy closed, a helper that dies ends the pipe, and RunChild throws instead of
  // waiting forever.
  close(answers[1]);
  toLauncher = requests[1];
  fromLauncher = answers[0];
}

ChildResult RunChild(const std::vector<std::string>& argv, const std::string& cwd,
                     const std::vector<std::string>& env) {
  if (toLauncher < 0) throw std::logic_error("StartLauncher was not called");
  // The order must match the reads in Serve. For {"tool", "-c"} in "/tmp" with no entries: 4 + 8 +
  // 6 + 8 + 4 = 30 bytes.
  const uint32_t count = static_cast<uint32_t>(argv.size());
  WriteAll(toLauncher, &count, sizeof count);
  for (const std::string& arg : argv) WriteText(toLauncher, arg);
  WriteText(toLauncher, cwd);
  const uint32_t entries = static_cast<uint32_t>(env.size());
  WriteAll(toLauncher, &entries, sizeof entries);
  for (const std::string& entry : env) WriteText(toLauncher, entry);
  ChildResult result;
  if (!ReadAll(fromLauncher, &result, sizeof result)) throw std::runtime_error("launcher ended");
  return result;
}

// posix_spawn does not copy this process's memory, so that a large one
// starts its child as quickly as a small one.
ChildResult SpawnChild(const std::vector<std::string>& argv, const std::string& cwd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // The error comes back as the return value, not in errno. A program that cannot be executed can
  // thus throw here, while RunChild reports exit code 127.
  const int error =
      posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, Arguments(argv).data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
  return Wait(pid, start);
}
