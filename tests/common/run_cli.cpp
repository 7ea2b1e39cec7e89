/*
 * Starts the drawbase host as a child process and collects what it printed. RunCli spawns it
 * directly with an argument vector and the inherited environment plus extra entries, and sends its
 * output and errors to two files that it then reads back. RunHost instead hands a command line to
 * the shell and reads the merged output through a pipe. FreshFolder gives every caller an emptied
 * folder per test process, and DecimalCommaLocaleEnv builds a German locale for runs that need ','
 * as the decimal separator.
 */
#include "run_cli.h"

#include "files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

std::string FreshFolder(const std::string& name) {
  namespace fs = std::filesystem;
  // The process ID keeps concurrently running test binaries apart. The same name within one
  // process reuses and empties the same folder, so each RunCli call overwrites the "io" files of
  // the last.
  fs::path dir = fs::temp_directory_path() / ("drawbase-cli-test-" + std::to_string(getpid())) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

CliResult RunCli(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::string dir = FreshFolder("io");
  std::string out_path = dir + "/out", err_path = dir + "/err";

  std::vector<std::string> argv_s{DRAWBASE_CLI};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_s;
  for (char** e = environ; *e; ++e) env_s.emplace_back(*e);
  for (const auto& e : env) env_s.push_back(e);
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  CliResult result;
  // When the spawn fails, exit_code keeps its -1 default and the output files are read as they
  // are.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A run ended by a signal is reported the way a shell does, as 128 plus the signal number; for
    // example, SIGSEGV (11) gives 139.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = ReadWholeFile(out_path);
  result.err = ReadWholeFile(err_path);
  return result;
}

ShellRun RunHost(const std::string& args, const std::string& env) {
  // env and args are pasted in unquoted, so the shell splits them. The trailing 2>&1 puts error
  // output into the same pipe.
  std::string command = env + (env.empty() ? "" : " ") + DRAWBASE_CLI + " " + args + " 2>&1";
  ShellRun r;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) r.out.append(buf, n);
  int status = pclose(pipe);
  // Unlike RunCli, a run ended by a signal gives -1 here.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string DecimalCommaLocaleEnv(const std::string& dir) {
  std::string make = "mkdir -p " + dir + " && localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
  // Returns empty when mkdir or localedef fails; callers take that to mean the locale cannot be
  // used here.
  if (std::system(make.c_str()) != 0) return "";
  return "ASAN_OPTIONS=detect_leaks=0 LOCPATH=" + dir + " LC_ALL=de_DE.UTF-8";
}
