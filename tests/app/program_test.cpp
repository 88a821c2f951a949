// Runs the built program the way a user does and checks its exit status, what
// it printed and which files it touched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/instance_lock.h"
#include "settings/settings_table.h"
#include "support/loop_runner.h"
#include "support/nntp_server_double.h"
#include "support/temp_dir.h"

extern char** environ;

namespace tidewell {
namespace {

using test::TempDir;

struct Outcome {
  int status = -1000;  // exit status, or -signal
  std::string out;
  std::string err;
};

// A sandbox: its own working directory, runtime folder (the lock) and
// configuration folder, and no display unless a test sets one.
class ProgramRun {
 public:
  ProgramRun() {
    mkdir(dir.file("work").c_str(), 0700);
    mkdir(dir.file("runtime").c_str(), 0700);
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const std::size_t eq = text.find('=');
      if (eq != std::string::npos) {
        variables[text.substr(0, eq)] = text.substr(eq + 1);
      }
    }
    variables.erase("DISPLAY");
    variables.erase("WAYLAND_DISPLAY");
    variables["XDG_RUNTIME_DIR"] = dir.file("runtime");
    variables["XDG_CONFIG_HOME"] = dir.file("config");
    variables["HOME"] = dir.path();
  }

  [[nodiscard]] std::string work(std::string_view name) const { return dir.file("work/" + std::string(name)); }
  [[nodiscard]] std::string lockPath() const { return dir.file("runtime/tidewell.lock"); }

  Outcome run(const std::vector<std::string>& arguments) const { return finish(start(arguments)); }

  // Settings for a headless run that posts the folder "work/source" to `host`.
  void writeSettings(const std::string& host) const {
    mkdir(work("source").c_str(), 0700);
    test::writeFile(work("Tidewell.INI"), "[Settings]\nHost=" + host + "\nDirectory=" + work("source") +
                                              "\nFrom=poster@example.com\nNewsgroup=alt.test\nShowCount=FALSE\n");
  }

  // Starts the program without waiting for it. With `outFd` its standard
  // output goes there instead of to the recorded file.
  pid_t start(const std::vector<std::string>& arguments, int outFd = -1) const {
    const std::string program = std::string(TIDEWELL_BINARY_DIR) + "/tidewell";
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envStore;
    for (const auto& [name, value] : variables) {
      envStore.push_back(name + "=" + value);
    }
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (std::string& text : argStore) {
      argv.push_back(text.data());
    }
    for (std::string& text : envStore) {
      envp.push_back(text.data());
    }
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const std::string outPath = dir.file("stdout" + std::to_string(starts_) + ".txt");
    const std::string errPath = dir.file("stderr" + std::to_string(starts_++) + ".txt");
    const std::string workDir = dir.file("work");

    // Only async-signal-safe calls between fork and exec: the test program
    // has threads (Qt's among them).
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(workDir.c_str()) != 0 || dup2(in, 0) < 0 || dup2(outFd >= 0 ? outFd : out, 1) < 0 || dup2(err, 2) < 0) {
        _exit(126);
      }
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(in);
    close(out);
    close(err);
    started_[child] = starts_ - 1;
    return child;
  }

  Outcome finish(pid_t child) const {
    int raw = 0;
    waitpid(child, &raw, 0);
    return outcomeOf(child, raw);
  }

  // Runs `loop` (a server double's) until the child has ended; one that is
  // still running after `realMs` is killed.
  Outcome finishWhileServing(pid_t child, test::LoopRunner& runner, int realMs) const {
    int raw = 0;
    if (!runner.waitFor([&] { return waitpid(child, &raw, WNOHANG) == child; }, realMs)) {
      ADD_FAILURE() << "the program did not end";
      kill(child, SIGKILL);
      waitpid(child, &raw, 0);
    }
    return outcomeOf(child, raw);
  }

  Outcome outcomeOf(pid_t child, int raw) const {
    const std::string outPath = dir.file("stdout" + std::to_string(started_[child]) + ".txt");
    const std::string errPath = dir.file("stderr" + std::to_string(started_[child]) + ".txt");
    Outcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
    outcome.out = test::readFile(outPath);
    outcome.err = test::readFile(errPath);
    return outcome;
  }

  TempDir dir;
  std::map<std::string, std::string> variables;

 private:
  mutable int starts_ = 0;
  mutable std::map<pid_t, int> started_;
};

struct FileState {
  std::string content;
  timespec modified{};
  bool operator==(const FileState& other) const {
    return content == other.content && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

FileState stateOf(const std::string& path) {
  FileState state;
  state.content = test::readFile(path);
  struct stat st {};
  stat(path.c_str(), &st);
  state.modified = st.st_mtim;
  return state;
}

TEST(Program, ASecondStartExitsWithMinusOneAndTouchesNothing) {
  ProgramRun sandbox;
  std::unique_ptr<InstanceLock> running;
  ASSERT_EQ(InstanceLock::acquire(sandbox.lockPath(), running), InstanceLock::Outcome::Acquired);
  test::writeFile(sandbox.work("Tidewell.INI"), "[Settings]\r\nX=5\r\n");
  test::writeFile(sandbox.work("TIDEWELL.ENC"), "encoded");
  test::writeFile(sandbox.work("TIDEWELL.ART"), "article");
  const FileState ini = stateOf(sandbox.work("Tidewell.INI"));
  const FileState enc = stateOf(sandbox.work("TIDEWELL.ENC"));
  const FileState art = stateOf(sandbox.work("TIDEWELL.ART"));

  for (const auto& arguments : std::vector<std::vector<std::string>>{{}, {"/tidewell", "/autoquit"}}) {
    const Outcome second = sandbox.run(arguments);
    EXPECT_EQ(second.status, 255);  // -1
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err,
              "Tidewell: another Tidewell is already running (it holds " + sandbox.lockPath() + "); this one ends.\n");
  }
  EXPECT_TRUE(stateOf(sandbox.work("Tidewell.INI")) == ini);
  EXPECT_TRUE(stateOf(sandbox.work("TIDEWELL.ENC")) == enc);
  EXPECT_TRUE(stateOf(sandbox.work("TIDEWELL.ART")) == art);
  EXPECT_FALSE(fileExists(sandbox.dir.file("config")));

  running.reset();
  const Outcome alone = sandbox.run({});
  EXPECT_EQ(alone.status, 0);
}

// Two programs whose instance locks differ (a desktop session's runtime
// folder, cron's temporary folder) in one working directory: the second ends
// before it touches the first one's spool files or the server.
TEST(Program, ASecondProgramInTheSameWorkingDirectoryIsRefused) {
  test::LoopRunner runner;
  test::NntpServerDouble server(runner.loop);
  if (!server.listening()) {
    GTEST_SKIP() << "cannot bind port 119: errno " << server.bindError();
  }
  server.onConnect(test::Response::silence());  // the first run waits for its greeting
  ProgramRun sandbox;
  sandbox.writeSettings(server.address());
  test::writeFile(sandbox.work("source/a.zip"), "data");
  const pid_t first = sandbox.start({"--headless", "/tidewell"});
  ASSERT_TRUE(runner.waitFor([&] { return server.connectionCount() == 1; }, 20000));
  test::writeFile(sandbox.work("TIDEWELL.ENC"), "the first run's");
  const FileState enc = stateOf(sandbox.work("TIDEWELL.ENC"));

  mkdir(sandbox.dir.file("runtime2").c_str(), 0700);
  sandbox.variables["XDG_RUNTIME_DIR"] = sandbox.dir.file("runtime2");
  const Outcome second = sandbox.finishWhileServing(sandbox.start({"--headless", "/tidewell"}), runner, 20000);
  EXPECT_EQ(second.status, 255);
  EXPECT_EQ(second.err,
            "Tidewell: another Tidewell is already running in this working directory and would share its spool "
            "and report files; this one ends.\n");
  EXPECT_TRUE(stateOf(sandbox.work("TIDEWELL.ENC")) == enc);
  EXPECT_EQ(server.connectionCount(), 1u);

  kill(first, SIGTERM);
  EXPECT_EQ(sandbox.finishWhileServing(first, runner, 20000).status, 3);
}

// `tidewell ... | head -2`: the reader of the output goes away, the run
// posts on.
TEST(Program, AHeadlessRunPostsOnWhenItsOutputPipeCloses) {
  test::LoopRunner runner;
  test::NntpServerDouble server(runner.loop);
  if (!server.listening()) {
    GTEST_SKIP() << "cannot bind port 119: errno " << server.bindError();
  }
  ProgramRun sandbox;
  sandbox.writeSettings(server.address());
  test::writeFile(sandbox.work("source/a.zip"), "first");
  test::writeFile(sandbox.work("source/b.zip"), "second");
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  close(pipeFds[0]);  // nobody reads
  const pid_t child = sandbox.start({"--headless", "/tidewell"}, pipeFds[1]);
  close(pipeFds[1]);
  const Outcome outcome = sandbox.finishWhileServing(child, runner, 60000);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(server.articles().size(), 2u);
}

// Into a file: the course of the run on standard output, ending with the
// summary line; what went wrong on standard error.
TEST(Program, AHeadlessRunPrintsFailuresOnStandardErrorAndEndsWithASummary) {
  test::LoopRunner runner;
  test::NntpServerDouble server(runner.loop);
  if (!server.listening()) {
    GTEST_SKIP() << "cannot bind port 119: errno " << server.bindError();
  }
  server.onArticle(test::Response::reply("240 ok"), 1);
  server.onArticle(test::Response::reply("441 posting failed"), 1);
  ProgramRun sandbox;
  sandbox.writeSettings(server.address());
  test::writeFile(sandbox.work("source/a.zip"), "first");
  test::writeFile(sandbox.work("source/b.zip"), "second");
  const Outcome outcome = sandbox.finishWhileServing(sandbox.start({"--headless", "/tidewell"}), runner, 60000);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.out.find("\n001 a.zip ... Ok. (1/1)"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("\n002 b.zip ... Failed. 441 posting failed\n"), std::string::npos) << outcome.out;
  EXPECT_TRUE(
      outcome.out.ends_with("\nposted 1 of 2 files, 1 articles failed, report: " + sandbox.work("Report01.TXT") + "\n"))
      << outcome.out;
  EXPECT_EQ(outcome.out.find("! "), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.err.find("! POST failed.  Message:\n! 441 posting failed\n"), std::string::npos) << outcome.err;
}

TEST(Program, WithoutADisplayAndWithoutTidewellThereIsNothingToDo) {
  ProgramRun sandbox;
  const Outcome outcome = sandbox.run({});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "Tidewell: without a window there is nothing to do unless \"/tidewell\" is given.\n");
  EXPECT_EQ(outcome.err, "");
  // The configuration folder is there for the first settings written.
  EXPECT_TRUE(fileExists(sandbox.dir.file("config/tidewell")));
}

TEST(Program, AMissingDirectoryEndsAHeadlessRunWithStatusThreeAndSaysWhy) {
  ProgramRun sandbox;
  const std::string missing = sandbox.work("uploads");
  test::writeFile(sandbox.work("Tidewell.INI"), "[Settings]\nDirectory=" + missing + "\n");
  const Outcome outcome = sandbox.run({"/tidewell"});
  EXPECT_EQ(outcome.status, 3);
  EXPECT_NE(outcome.err.find("Directory " + missing + " not found.  Not posting."), std::string::npos) << outcome.err;
}

TEST(Program, HeadlessCanBeAskedForWhileADisplayIsSet) {
  ProgramRun sandbox;
  sandbox.variables["DISPLAY"] = ":9876";
  const Outcome outcome = sandbox.run({"--HEADLESS"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
}

TEST(Program, AStaleDisplayFallsBackToHeadlessWithAWarning) {
  ProgramRun sandbox;
  sandbox.variables["DISPLAY"] = ":9876";  // no X server there
  sandbox.variables.erase("QT_QPA_PLATFORM");
  const Outcome outcome = sandbox.run({});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "Tidewell: cannot open the display \":9876\"; running without a window.\n");
}

TEST(Program, ATerminationRequestClosesTheWindowTheOrderlyWay) {
  ProgramRun sandbox;
  sandbox.variables["DISPLAY"] = ":9876";
  sandbox.variables["QT_QPA_PLATFORM"] = "offscreen";  // a window, on no screen
  test::writeFile(sandbox.work("Tidewell.INI"), "[Settings]\nX=-20\nY=30\n");
  test::writeFile(sandbox.work("TIDEWELL.ENC"), "left over");
  const pid_t child = sandbox.start({});
  // The frame deletes the spool files when it is made; from then on a signal
  // is the program's to handle.
  for (int waited = 0; waited < 20000 && fileExists(sandbox.work("TIDEWELL.ENC")); waited += 5) {
    usleep(5000);
  }
  ASSERT_FALSE(fileExists(sandbox.work("TIDEWELL.ENC")));
  test::writeFile(sandbox.work("TIDEWELL.ART"), "written during the run");
  kill(child, SIGTERM);
  const Outcome outcome = sandbox.finish(child);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.err.find("closing on signal"), std::string::npos) << outcome.err;
  EXPECT_FALSE(fileExists(sandbox.work("TIDEWELL.ART")));
  EXPECT_EQ(test::readFile(sandbox.work("Tidewell.INI")), "[Settings]\nX=-20\nY=30\n");
}

bool isEmptyFolder(const std::string& path) {
  return std::filesystem::is_directory(path) && std::filesystem::is_empty(path);
}

TEST(Program, HelpVersionAndReadingSettingsTakeNoLockAndTouchNoFile) {
  ProgramRun sandbox;
  const Outcome help = sandbox.run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_NE(help.out.find("Usage: tidewell"), std::string::npos);
  EXPECT_NE(help.out.find("\n  /autoquit "), std::string::npos);
  EXPECT_NE(help.out.find("\n  255 "), std::string::npos);
  EXPECT_NE(help.out.find("In use here: " + sandbox.dir.file("config/tidewell/Tidewell.INI")), std::string::npos);
  for (const SettingRow& row : kSettings) {
    EXPECT_NE(help.out.find("\n  " + std::string(row.name)), std::string::npos) << row.name;
  }
  EXPECT_NE(help.out.find("\n  Organization=The Usenet Upload Circle\n"), std::string::npos);
  EXPECT_NE(help.out.find("\n  Connections=1 (1 to 50)\n"), std::string::npos);
  EXPECT_NE(help.out.find("\n  Encryption=None (None, TLS or STARTTLS)\n"), std::string::npos);
  const Outcome version = sandbox.run({"--VERSION", "/tidewell"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("tidewell 1.", 0), 0u) << version.out;
  EXPECT_NE(version.out.find("License GPL-3.0-or-later"), std::string::npos) << version.out;
  EXPECT_EQ(sandbox.run({"--get", "host"}).out, "\n");  // not set
  EXPECT_EQ(sandbox.run({"--settings"}).status, 0);
  EXPECT_TRUE(isEmptyFolder(sandbox.dir.file("work")));
  EXPECT_TRUE(isEmptyFolder(sandbox.dir.file("runtime")));
  EXPECT_FALSE(fileExists(sandbox.dir.file("config")));

  // While another instance runs.
  std::unique_ptr<InstanceLock> running;
  ASSERT_EQ(InstanceLock::acquire(sandbox.lockPath(), running), InstanceLock::Outcome::Acquired);
  EXPECT_EQ(sandbox.run({"--help"}).out, help.out);
  EXPECT_EQ(sandbox.run({"--version"}).out, version.out);
}

TEST(Program, SetWritesCheckedValuesThatGetAndSettingsShow) {
  ProgramRun sandbox;
  const std::string ini = sandbox.work("My.ini");
  test::writeFile(ini, "[Settings]\nSubject=Kept\n");
  const Outcome set = sandbox.run({"My.ini", "--set", "host=news.example.org", "PartSize=60000", "UseBBS=true",
                                   "Password=secret", "Directory=~/up.ini"});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(test::readFile(ini),
            "[Settings]\nSubject=Kept\nHost=news.example.org\nPartSize=60000\nUseBBS=TRUE\nPassword=secret\n"
            "Directory=~/up.ini\n");
  EXPECT_EQ(sandbox.run({"My.ini", "--get", "HOST"}).out, "news.example.org\n");
  const std::string listed = sandbox.run({"--settings", "My.ini"}).out;
  EXPECT_NE(listed.find("\nPassword=********\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("\nSubject=Kept\n"), std::string::npos);
  EXPECT_EQ(listed.find("secret"), std::string::npos);
  // The proxy's password is masked in the list; --get, asked by name, shows it.
  ASSERT_EQ(sandbox.run({"My.ini", "--set", "Proxy=socks5://me:hush@proxy.example:1080"}).status, 0);
  EXPECT_NE(sandbox.run({"--settings", "My.ini"}).out.find("\nProxy=socks5://me:********@proxy.example:1080\n"),
            std::string::npos);
  EXPECT_EQ(sandbox.run({"My.ini", "--get", "Proxy"}).out, "socks5://me:hush@proxy.example:1080\n");
  // Without a .ini argument: the configuration folder, created for the write.
  EXPECT_EQ(sandbox.run({"--set", "Logging=TRUE"}).status, 0);
  EXPECT_EQ(test::readFile(sandbox.dir.file("config/tidewell/Tidewell.INI")), "[Settings]\nLogging=TRUE\n");
}

// Turning the certificate check off without a pin is written, and said.
TEST(Program, SetWarnsWhenTheCertificateGoesUnchecked) {
  const std::string warning =
      "The server's certificate is not checked: anyone between you and the server can read the password.\n";
  const std::string pin = "TLSPin=" + std::string(64, 'a');
  struct Case {
    std::vector<std::string> args;
    bool warned;
  };
  const Case cases[] = {
      {{"--set", "TLSVerify=FALSE"}, true}, {{"--set", "TLSVerify=FALSE", pin}, false},
      {{"--set", "TLSPin="}, true},  // the pin goes, the check stays off
      {{"--set", "TLSVerify=TRUE"}, false}, {{"--set", "Host=news.example.org"}, false},
  };
  ProgramRun sandbox;
  const std::string ini = sandbox.work("Tidewell.INI");
  test::writeFile(ini, "[Settings]\n");
  for (const Case& c : cases) {
    const Outcome set = sandbox.run(c.args);
    EXPECT_EQ(set.status, 0) << c.args.back();
    EXPECT_EQ(set.err, c.warned ? warning : "") << c.args.back();
  }
  EXPECT_NE(test::readFile(ini).find("TLSVerify=TRUE"), std::string::npos);
}

TEST(Program, SetRefusesUnknownKeysBadValuesAndARunningInstanceWritingNothing) {
  ProgramRun sandbox;
  const std::string ini = sandbox.work("Tidewell.INI");
  test::writeFile(ini, "[Settings]\nHost=before\n");
  const FileState before = stateOf(ini);

  const Outcome refused = sandbox.run({"--set", "Host=after", "From=nobody", "Colour=blue", "UseBBS=yes"});
  EXPECT_EQ(refused.status, 64);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("Settings Problem: The From: header MUST contain an @"), std::string::npos);
  EXPECT_NE(refused.err.find("there is no setting \"Colour\""), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("Settings Problem: UseBBS is TRUE or FALSE."), std::string::npos);
  EXPECT_EQ(sandbox.run({"--get", "Colour"}).status, 64);
  EXPECT_EQ(sandbox.run({"--set"}).status, 64);

  std::unique_ptr<InstanceLock> running;
  ASSERT_EQ(InstanceLock::acquire(sandbox.lockPath(), running), InstanceLock::Outcome::Acquired);
  const Outcome whileRunning = sandbox.run({"--set", "Host=after"});
  EXPECT_EQ(whileRunning.status, 255);
  EXPECT_NE(whileRunning.err.find("another instance is running"), std::string::npos);

  EXPECT_TRUE(stateOf(ini) == before);
  EXPECT_FALSE(fileExists(sandbox.dir.file("config")));
}

// Each mistake ends the program with status 64 and a message naming it,
// before any file is touched; what works together is written.
TEST(Program, CommandLineMistakesAreRefusedNamingThem) {
  ProgramRun sandbox;
  const std::string ini = sandbox.work("Tidewell.INI");
  test::writeFile(ini, "[Settings]\nConnections=1\n");
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--hlep"}, "Tidewell: unknown option \"--hlep\"."},
      {{"foo.conf", "/tidewell", "--headless"}, "Tidewell: unexpected argument \"foo.conf\""},
      {{"--set", "PartSize=abc"},
       "Settings Problem: PartSize must be a number from 0, or 50000 to 2147483647; \"abc\""},
      {{"--set", "PartSize=10000"}, "Settings Problem: PartSize must be a number from 0, or 50000 to 2147483647;"},
      {{"--set", "Connections=4"}, "Settings Problem: Connections=4 needs FastPosting=TRUE"},
      {{"--with", "Connections=51", "/tidewell"}, "Settings Problem: Connections must be a number from 1 to 50;"},
      {{"--with", "Connections=2", "/tidewell"}, "Settings Problem: Connections=2 needs FastPosting=TRUE"},
      {{"--set", "Obfuscate=TRUE"}, "Settings Problem: Obfuscate=TRUE needs Encoding=yEnc"},
      {{"--with", "Obfuscate=TRUE", "--with", "Encoding=uuencode", "/tidewell"},
       "Settings Problem: Obfuscate=TRUE needs Encoding=yEnc"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = sandbox.run(c.arguments);
    EXPECT_EQ(outcome.status, 64) << c.arguments.front();
    EXPECT_EQ(outcome.err.rfind(c.message, 0), 0u) << outcome.err;
  }
  EXPECT_EQ(test::readFile(ini), "[Settings]\nConnections=1\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sandbox.work("")), {}), 1);

  EXPECT_EQ(sandbox.run({"--set", "FastPosting=TRUE", "Connections=4"}).status, 0);
  EXPECT_EQ(sandbox.run({"--set", "FastPosting=FALSE"}).status, 64);
  EXPECT_EQ(test::readFile(ini), "[Settings]\nConnections=4\nFastPosting=TRUE\n");
}

// A backup server's keys go to its own section under the main keys' rules;
// a refusal names the key as given and writes nothing; an empty Host is
// taken (it removes the server).
TEST(Program, SetWritesBackupServerSectionsAndRefusesNamingTheKey) {
  ProgramRun sandbox;
  const std::string ini = sandbox.work("Tidewell.INI");
  test::writeFile(ini, "[Settings]\nHost=main\n");
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } refusals[] = {
      {{"--set", "Server2.Port=70000"}, "Settings Problem: Server2.Port must be a number from 0 to 65535;"},
      {{"--set", "server3.connections=0"}, "Settings Problem: Server3.Connections must be a number from 1 to 50;"},
      {{"--set", "Server2.Encryption=SSL"}, "Settings Problem: Server2.Encryption"},
      {{"--set", "Server2.TLSPin=xyz"}, "Settings Problem: Server2.TLSPin: "},
      {{"--set", "Server2.Subject=x"}, "Tidewell: there is no setting \"Server2.Subject\""},
      {{"--set", "Server10.Host=x"}, "Tidewell: there is no setting \"Server10.Host\""},
      {{"--with", "Server2.Host=[::1", "--get", "Server2.Host"}, "Settings Problem: Server2.Host"},
  };
  for (const auto& c : refusals) {
    const Outcome outcome = sandbox.run(c.arguments);
    EXPECT_EQ(outcome.status, 64) << c.arguments[1];
    EXPECT_EQ(outcome.err.rfind(c.message, 0), 0u) << outcome.err;
  }
  EXPECT_EQ(test::readFile(ini), "[Settings]\nHost=main\n");

  const Outcome set = sandbox.run({"--set", "Server2.Host=news2.example.com", "SERVER2.port=8119",
                                   "Server3.Host=news3.example.com", "Server3.Connections=2"});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(test::readFile(ini),
            "[Settings]\nHost=main\n[Server2]\nHost=news2.example.com\nPort=8119\n"
            "[Server3]\nHost=news3.example.com\nConnections=2\n");
  EXPECT_EQ(sandbox.run({"--get", "server2.host"}).out, "news2.example.com\n");
  EXPECT_EQ(sandbox.run({"--get", "Server4.Host"}).out, "\n");
  EXPECT_EQ(sandbox.run({"--with", "Server2.Port=563", "--get", "Server2.Port"}).out, "563\n");
  EXPECT_EQ(sandbox.run({"--get", "Server2.Connections"}).out, "0\n");  // absent: the main number
  EXPECT_NE(sandbox.run({"--help"}).out.find("Backup servers (sections [Server2] to [Server9]"), std::string::npos);
  // --settings lists each backup server with a Host, its password masked.
  ASSERT_EQ(sandbox.run({"--set", "Server2.Password=hush"}).status, 0);
  const std::string listed = sandbox.run({"--settings"}).out;
  EXPECT_NE(listed.find("\nServer2.Host=news2.example.com\nServer2.Port=8119\nServer2.Username=\n"
                        "Server2.Password=********\n"),
            std::string::npos)
      << listed;
  EXPECT_NE(listed.find("\nServer3.Connections=2\n"), std::string::npos);
  EXPECT_EQ(listed.find("hush"), std::string::npos);
  EXPECT_EQ(listed.find("Server4."), std::string::npos);
  EXPECT_EQ(sandbox.run({"--set", "Server3.Host="}).status, 0);
  EXPECT_EQ(sandbox.run({"--settings"}).out.find("Server3."), std::string::npos);
  EXPECT_NE(test::readFile(ini).find("[Server3]\nHost=\n"), std::string::npos);
}

// -c takes a file of any name; --with holds for one run and is never
// written; --output gets the run's report, and the configuration file named
// relative to the start folder stays the one read.
TEST(Program, ConfigOfAnyNameWithForOneRunAndOutputForTheReports) {
  test::LoopRunner runner;
  test::NntpServerDouble server(runner.loop);
  if (!server.listening()) {
    GTEST_SKIP() << "cannot bind port 119: errno " << server.bindError();
  }
  ProgramRun sandbox;
  sandbox.writeSettings(server.address());
  test::writeFile(sandbox.work("source/a.zip"), "data");
  std::filesystem::rename(sandbox.work("Tidewell.INI"), sandbox.work("posting.conf"));
  const std::string settings = test::readFile(sandbox.work("posting.conf"));

  EXPECT_EQ(sandbox.run({"-c", "posting.conf", "--get", "Host"}).out, server.address() + "\n");
  EXPECT_EQ(sandbox.run({"--config=posting.conf", "--with", "subject=Once", "--get", "SUBJECT"}).out, "Once\n");

  const pid_t child = sandbox.start(
      {"--headless", "--post", "-c", "posting.conf", "--with", "Subject=Just this run", "--output", "out/reports"});
  const Outcome outcome = sandbox.finishWhileServing(child, runner, 60000);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  ASSERT_EQ(server.articles().size(), 1u);
  EXPECT_NE(server.articles()[0].find("Subject: Just this run"), std::string::npos) << server.articles()[0];
  EXPECT_TRUE(fileExists(sandbox.work("out/reports/Report01.TXT")));
  EXPECT_FALSE(fileExists(sandbox.work("Report01.TXT")));
  const std::string after = test::readFile(sandbox.work("posting.conf"));
  EXPECT_EQ(after.find("Just this run"), std::string::npos);
  EXPECT_EQ(after.rfind(settings, 0), 0u) << after;  // only what the program keeps is added
  EXPECT_EQ(sandbox.run({"-c", "posting.conf", "--get", "Subject"}).out, "Type Subject Here\n");

  const Outcome blocked = sandbox.run({"--headless", "--post", "-c", "posting.conf", "--output", "source/a.zip/x"});
  EXPECT_EQ(blocked.status, 73);
  EXPECT_EQ(blocked.err.rfind("Tidewell: cannot use the output folder source/a.zip/x: ", 0), 0u) << blocked.err;
}

}  // namespace
}  // namespace tidewell
