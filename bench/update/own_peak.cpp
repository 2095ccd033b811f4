// Runs a command and writes the peak resident memory of that command's own process (KiB) to a
// file: own_peak OUT_FILE PROGRAM [ARG...]; its exit status is the command's.
//
// A program's peak as wait4 reports it includes the memory of the process it was started from,
// up to its exec. Started from this small program rather than from the benchmark (hundreds of
// megabytes after a download), the figure is the command's own, plus at most this program's few
// megabytes.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: own_peak OUT_FILE PROGRAM [ARG...]\n");
    return 2;
  }
  const pid_t pid = ::fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    ::execvp(argv[2], argv + 2);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 127;
  }
  if (FILE* out = std::fopen(argv[1], "w")) {
    std::fprintf(out, "%ld\n", usage.ru_maxrss);
    std::fclose(out);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
