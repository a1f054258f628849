// What the benchmarks that time whole processes share: running a command
// under /usr/bin/time for its wall time and peak resident memory, the
// median of several runs into a fresh output folder, and the checks that
// end a benchmark whose set-up failed. POSIX only (std::system, sh).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

struct TTimed {
  double seconds = 0;
  long maxRssKb = 0;
  int status = 0;
};

// Runs Command and measures it: wall time here, peak resident memory by
// /usr/bin/time (the child's own, whatever the shell or spawn path).
// InShell: the command runs as `sh -c "Command"` under the timer, so that
// its redirections and pipes belong to it (Command then holds no double
// quote).
inline TTimed Run(const std::string& Command, const std::string& RssFile, bool InShell) {
  TTimed t;
  std::string line = "/usr/bin/time -f %M -o '" + RssFile + "' " +
                     (InShell ? "sh -c \"" + Command + "\"" : Command);
  auto start = std::chrono::steady_clock::now();
  t.status = std::system(line.c_str());
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (FILE* f = std::fopen(RssFile.c_str(), "r")) {
    if (std::fscanf(f, "%ld", &t.maxRssKb) != 1) t.maxRssKb = -1;
    std::fclose(f);
  }
  return t;
}

// Runs Command; a failure ends the benchmark Program with a message.
inline void Must(const char* Program, const std::string& Command) {
  if (std::system(Command.c_str()) != 0) {
    std::fprintf(stderr, "%s: failed: %s\n", Program, Command.c_str());
    std::exit(1);
  }
}

inline bool Have(const char* Tool) {
  return std::system((std::string("command -v ") + Tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

struct TRow {
  std::string tool;
  double seconds;
  long rssKb;
};

// Runs Command Runs times, each into an emptied Out folder, and gives the
// median wall time and the largest peak memory; a run that fails ends the
// benchmark Program.
inline TRow Measure(const char* Program, const std::string& Tool, const std::string& Command,
                    const std::string& Out, int Runs, bool InShell) {
  std::vector<double> times;
  long rss = 0;
  for (int i = 0; i < Runs; ++i) {
    Must(Program, "rm -rf '" + Out + "' && mkdir -p '" + Out + "'");
    TTimed t = Run(Command, Out + ".rss", InShell);
    if (t.status != 0) {
      std::fprintf(stderr, "%s: %s exited with %d\n", Program, Command.c_str(), t.status);
      std::exit(1);
    }
    times.push_back(t.seconds);
    rss = std::max(rss, t.maxRssKb);
  }
  return {Tool, Median(times), rss};
}

}  // namespace bench
