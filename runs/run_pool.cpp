#include "runs/run_pool.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include "frame/pool_worker.h"
#include "frame/result_output.h"
#include "frame/run_control.h"
#include "frame/run_line.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/settings.h"

namespace platform = gorvo::platform;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The reason a worker gives: the text of its fatal end, else its "gorvo: "
// lines on standard error.
std::string reason_of(const std::string& end_text_file, const QByteArray& err, int status) {
  QFile end(qs(end_text_file));
  if (end.open(QIODevice::ReadOnly)) {
    const QByteArray text = end.readAll().trimmed();
    if (!text.isEmpty()) return text.toStdString();
  }
  std::string reason;
  for (const QByteArray& raw : err.split('\n')) {
    QByteArray l = raw.trimmed();
    if (!l.startsWith("gorvo: ")) continue;
    reason += (reason.empty() ? "" : "; ") + l.mid(7).toStdString();
  }
  return reason.empty() ? "the run ended with status " + std::to_string(status) : reason;
}

// "ended by signal 9 (killed)": the words of the shell, in no locale.
std::string signal_text(int signal) {
  static const std::pair<int, const char*> names[] = {
      {SIGHUP, "hangup"},          {SIGINT, "interrupted"},     {SIGQUIT, "quit"},
      {SIGILL, "illegal instruction"}, {SIGABRT, "aborted"},    {SIGBUS, "bus error"},
      {SIGFPE, "arithmetic error"}, {SIGKILL, "killed"},        {SIGSEGV, "segmentation fault"},
      {SIGPIPE, "broken pipe"},     {SIGTERM, "terminated"},    {SIGXCPU, "CPU time limit exceeded"},
      {SIGXFSZ, "file size limit exceeded"}};
  std::string text = "ended by signal " + std::to_string(signal);
  for (const auto& [number, name] : names)
    if (number == signal) return text + " (" + name + ")";
  return text;
}

// The folder of a pool names the process that owns it, so that a later
// pool can tell a folder whose owner was killed from one still in use.
constexpr const char* owner_file = "gorvo-pool-owner";

// The start of process `pid` in clock ticks since boot (from /proc), which
// tells it from a later process that got the same number; "" when there is
// no such process.
std::string process_start(long long pid) {
  QFile stat(qs("/proc/" + std::to_string(pid) + "/stat"));
  if (!stat.open(QIODevice::ReadOnly)) return {};
  const QByteArray line = stat.readAll();
  // The fields after the command's name, which may hold blanks and ")".
  const qsizetype close = line.lastIndexOf(')');
  if (close < 0) return {};
  const QList<QByteArray> fields = line.mid(close + 2).split(' ');
  return fields.size() > 19 ? fields[19].toStdString() : std::string();  // field 22 of the line
}

void claim_folder(const std::string& work) {
  const long long pid = QCoreApplication::applicationPid();
  platform::write_lines(work + owner_file, {std::to_string(pid) + " " + process_start(pid)});
}

// The pool folders beside `work` whose owner is gone: a pool whose program
// was killed leaves its folder with the workers' files in it.
void remove_abandoned_folders(const std::string& work) {
  QDir parent = QFileInfo(qs(work.substr(0, work.size() - 1))).dir();
  for (const QFileInfo& f : parent.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
    QFile owner(f.absoluteFilePath() + "/" + owner_file);
    if (f.isSymLink() || !owner.open(QIODevice::ReadOnly)) continue;
    const QList<QByteArray> said = owner.readAll().trimmed().split(' ');
    owner.close();
    bool number = false;
    const long long pid = said[0].toLongLong(&number);
    if (!number || said.size() != 2) continue;
    const std::string start = process_start(pid);
    if (!start.empty() && start == said[1].toStdString()) continue;  // still running
    QDir(f.absoluteFilePath()).removeRecursively();
  }
}

// A warm worker of the pool and the line it runs, if any.
struct worker {
  std::unique_ptr<QProcess> process;
  std::optional<size_t> line;
  QByteArray replies;  // what it said that is not yet a whole line
};

// The names of `dir` that are links, and those that are not.
void split_folder(const std::string& dir, std::vector<std::string>* links, std::vector<std::string>* own) {
  for (const QFileInfo& f : QDir(qs(dir)).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                                            QDir::System,
                                                        QDir::Name)) {
    if (f.isSymLink()) {
      if (links) links->push_back(f.fileName().toStdString());
    } else if (f.isFile() && own) {
      own->push_back(f.fileName().toStdString());
    }
  }
}

}  // namespace

std::string worker_program;

int pool_worker_count() {
  const int set = platform::settings::read_int(platform::settings::gorvo_key, "pool_workers");
  if (set >= 1) return set;
  return std::max(1, QThread::idealThreadCount());
}

std::optional<pool_setup> pool_for_lines(const std::string& program_dir, int lines) {
  pool_setup pool;
  pool.program = worker_program;
  if (pool.program.empty()) {
    const QString running = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    for (const char* name : {"/gorvo", "/gorvo-windows"})
      if (running == QFileInfo(qs(program_dir + name)).canonicalFilePath()) pool.program = program_dir + "/gorvo";
  }
  pool.workers = std::min(pool_worker_count(), lines);
  if (pool.workers < 2 || pool.program.empty() || !QFileInfo(qs(pool.program)).isExecutable()) return std::nullopt;
  pool.database = platform::main_db().path();
  return pool;
}

namespace {

// A rate or a count read at a glance: whole from 10 on, one decimal below.
std::string glance_number(double x) {
  char buf[32];
  const double shown = x >= 9.95 ? std::nearbyint(x) : std::nearbyint(x * 10) / 10;
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, shown, std::chars_format::fixed, x >= 9.95 ? 0 : 1);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// "5.8 a second", "12 a minute", "2.5 an hour".
std::string rate_text(double per_second) {
  if (per_second >= 0.95) return glance_number(per_second) + " a second";
  if (per_second * 60 >= 0.95) return glance_number(per_second * 60) + " a minute";
  return glance_number(per_second * 3600) + " an hour";
}

// "about 40 s", "about 2 min", "about 3 h 5 min".
std::string time_left_text(double seconds) {
  const long long s = std::llround(seconds);
  if (s < 60) return "about " + std::to_string(std::max(1LL, s)) + " s";
  const long long minutes = (s + 30) / 60;
  if (minutes < 60) return "about " + std::to_string(minutes) + " min";
  return "about " + std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

}  // namespace

std::string pool_progress_text(const pool_progress& p, const std::string& what) {
  std::string running;
  for (const std::string& r : p.running) running += (running.empty() ? "" : ", ") + r;
  std::string pace;
  if (p.done > 0 && p.seconds > 0) {
    const double rate = p.done / p.seconds;
    pace = ", " + rate_text(rate);
    if (p.done < p.total) pace += ", " + time_left_text((p.total - p.done) / rate) + " left";
  }
  return std::to_string(p.done) + " of " + std::to_string(p.total) + " " + what + " done" + pace +
         (running.empty() ? "" : "; running: " + running) + (p.step.empty() ? "" : "; " + p.step);
}

bool not_run(const job_outcome& o) { return o.how == job_outcome::end::refused; }

std::string rerun_file_name(const std::string& batch_file) { return batch_file + ".rerun"; }

std::string write_rerun_file(const std::string& batch_file, const std::vector<size_t>& line_numbers) {
  const std::string file = rerun_file_name(batch_file);
  if (line_numbers.empty()) {
    // A list of an earlier run would name lines that have run since.
    QFile::remove(qs(file));
    return {};
  }
  std::vector<std::string> text;
  for (size_t n : line_numbers) text.push_back(std::to_string(n));
  platform::write_lines(file, text);
  return file;
}

std::string series_end_text(int ended, int failed, int not_run, const std::string& what) {
  return std::to_string(ended) + " " + what + " ended, " + std::to_string(failed) + " failed, " +
         std::to_string(not_run) + " did not run";
}

pool_run run_lines_in_pool(const std::vector<pool_line>& lines, const pool_setup& setup) {
  pool_run run;
  run.outcomes.resize(lines.size());
  run.result_files.resize(lines.size());
  run.folders.resize(lines.size());
  run.made_files.resize(lines.size());
  run.removed_files.resize(lines.size());
  run.said.resize(lines.size());
  // Checked before any worker starts, whoever asks for the pool.
  if (const char* going = run_refused_because()) {
    for (job_outcome& o : run.outcomes) o = {job_outcome::end::refused, going, 1, false};
    for (size_t i = 0; i < lines.size() && setup.take; ++i) setup.take(run, i);
    return run;
  }
  const run_going_mark pool_going(run_going_mark::pool);
  // The lines' rows are merged into the database line by line, as a
  // serial run commits year by year: into its write-ahead log, so that a
  // merge does not wait for the disk nor write a journal file of its own. A
  // commit survives the end of the program; the log goes back into the
  // file when the pool ends (its workers ended before).
  const platform::write_ahead_scope merge_commits(platform::main_db());
  const std::string work = platform::normalise_dir(setup.work_dir);
  remove_abandoned_folders(work);
  QDir().mkpath(qs(work));
  claim_folder(work);
  const QString data = QDir(qs(platform::normalise_dir(setup.data_path))).absolutePath();

  // The workers show nothing and wait for nobody. Qt's minimal platform,
  // as for a command-line run without a screen: the offscreen one would read
  // the whole font database in every worker (a third more instructions for
  // a short run's start).
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "minimal");
  if (!setup.settings_of.empty()) env.insert(pool_settings_variable, qs(setup.settings_of));

  pool_progress progress;
  progress.total = static_cast<int>(lines.size());
  const auto pool_start = std::chrono::steady_clock::now();
  const size_t most = std::min(lines.size(), static_cast<size_t>(std::max(1, setup.workers)));
  std::vector<worker> workers(most);
  std::vector<bool> finished(lines.size(), false);
  size_t next = 0;
  size_t taken = 0;       // lines handed to `setup.take`, in line order
  bool stopping = false;  // no line starts any more
  bool stopped = false;   // and none goes
  auto show = [&] {
    progress.running.clear();
    std::vector<size_t> going;
    for (const worker& w : workers)
      if (w.line) going.push_back(*w.line);
    std::sort(going.begin(), going.end());
    for (size_t i : going) progress.running.push_back(lines[i].who);
    progress.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pool_start).count();
    if (setup.progress) setup.progress(progress);
  };
  auto stem = [&](size_t i) { return work + std::to_string(i + 1); };
  // Between changes the pool waits in an event loop that ends when any
  // worker answers or ends, so that it takes the next line at once, and at
  // least ten times a second for the progress and the windows.
  QEventLoop wait;
  QTimer tick;
  tick.setInterval(100);
  QObject::connect(&tick, &QTimer::timeout, &wait, &QEventLoop::quit);
  tick.start();

  // A worker starts once and runs line after line, each in a process forked
  // from itself; it ends with the pool's process, and so do its lines.
  auto start_worker = [&](worker& w) {
    w.process = std::make_unique<QProcess>();
    w.replies.clear();
    w.process->setChildProcessModifier([parent = getpid()] {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(1);  // the pool ended before the line above
    });
    w.process->setProcessEnvironment(env);
    // What the worker itself says before its first line (its database
    // check) each line's own start-up says again.
    w.process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(w.process.get(), &QProcess::readyReadStandardOutput, &wait, &QEventLoop::quit);
    QObject::connect(w.process.get(), &QProcess::finished, &wait, &QEventLoop::quit);
    w.process->start(qs(setup.program), {pool_worker_switch, qs("PDB=" + setup.database)});
    if (w.process->waitForStarted(10000)) return std::string();
    const std::string why = setup.program + " cannot be started: " + w.process->errorString().toStdString();
    w.process.reset();
    return why;
  };
  auto ended = [&](size_t i, bool killed, int code) {
    // Killed, a line leaves whatever its run was doing: the text of its last
    // message says nothing of why it ended, and its result file is not
    // merged.
    const int status = killed ? 1 : code;
    QFile err(qs(stem(i) + ".err"));
    const QByteArray said = err.open(QIODevice::ReadOnly) ? err.readAll() : QByteArray();
    run.said[i] = said.toStdString();
    if (killed) {
      run.outcomes[i] = {job_outcome::end::fatal, signal_text(code), status, false};
    } else if (status == 0) {
      run.outcomes[i] = {};
    } else {
      run.outcomes[i] = {job_outcome::end::fatal, reason_of(stem(i) + ".end", said, status), status, false};
    }
    // A file gets its name only when its run ended well; a failed run's
    // file keeps its working name with its end mark, and its rows go in as
    // a failed run's rows stay one after the other.
    if (!killed) {
      if (QFileInfo::exists(qs(stem(i) + ".db")))
        run.result_files[i] = stem(i) + ".db";
      else if (status != 0 && QFileInfo::exists(qs(result_file_in_progress(stem(i) + ".db"))))
        run.result_files[i] = result_file_in_progress(stem(i) + ".db");
    }
    finished[i] = true;
    // What the line wrote is a file of its own in its folder; what it
    // removed of the data path is a link it made that has gone.
    std::vector<std::string> links;
    split_folder(run.folders[i], &links, &run.made_files[i]);
    const std::string made_links = platform::links_made_file(stem(i));
    std::vector<std::string> linked;
    if (QFile::exists(qs(made_links))) linked = platform::read_lines(made_links);
    std::sort(linked.begin(), linked.end());
    for (const std::string& name : linked)
      if (!std::binary_search(links.begin(), links.end(), name) &&
          !std::binary_search(run.made_files[i].begin(), run.made_files[i].end(), name))
        run.removed_files[i].push_back(name);
    ++progress.done;
  };
  auto hand = [&](worker& w, size_t i) {
    // The line's folder links only what its run looks up by name, at the
    // moment it looks (gorvo::platform::read_through_link): one link a file
    // the run reads or writes, however many files the data path holds (a
    // region run adds two an object).
    const std::string dir = stem(i) + "/";
    QDir().mkpath(qs(dir));
    QFile::link(data, qs(dir + platform::read_through_link));
    run.folders[i] = dir;
    worker_request request{stem(i) + ".err",
                           {"PDB=" + setup.database, "--result-file=" + stem(i) + ".db", "--end-text=" + stem(i) + ".end"}};
    // "!" ends a line of the batch file for the run window; on a command
    // line it would only be warned about.
    // Each token one argument, a quoted value without its quotes: the
    // line's command line puts them back where a value holds a blank.
    for (const std::string& t : run_line_tokens(lines[i].line))
      if (t != "!") request.args.push_back(t);
    request.args.push_back("DP=" + dir);
    // Its messages name the data path, not the folder that stands in for it.
    request.args.push_back("--shown-data-path=" + setup.data_path);
    w.line = i;
    w.process->write(qs(worker_request_text(request) + "\n").toUtf8());
  };

  // A line ends its part in the pool when it has been taken: its working
  // files go, so that the pool's folder holds only what is not yet merged.
  auto take_ready = [&] {
    if (taken >= lines.size() || !finished[taken]) return false;
    const size_t i = taken;
    progress.step = "merging " + lines[i].who;
    show();
    if (setup.take) {
      if (!setup.take(run, i)) stopping = true;
      QDir(qs(stem(i))).removeRecursively();
      for (const char* ext : {".db", ".db.part", ".err", ".end", ".links"}) QFile::remove(qs(stem(i) + ext));
    }
    ++taken;
    progress.step.clear();
    return true;
  };
  // Ended on request or by the caller: no line starts, the lines going
  // are ended with their workers, and every line without an end did not run.
  auto stop = [&] {
    for (worker& w : workers) {
      if (!w.line) continue;
      w.process->kill();
      w.process->waitForFinished(5000);
      w.line.reset();
    }
    for (size_t i = 0; i < lines.size(); ++i)
      if (!finished[i]) {
        run.outcomes[i] = {job_outcome::end::refused, pool_not_run_text, 1, false};
        finished[i] = true;
      }
    next = lines.size();
  };

  // The replies the workers have given so far: each line that ended is
  // named, and its worker is free for the next line.
  auto collect_replies = [&] {
    bool changed = false;
    for (worker& w : workers) {
      if (!w.line) continue;
      w.replies += w.process->readAllStandardOutput();
      const qsizetype end = w.replies.indexOf('\n');
      if (end >= 0) {
        const std::optional<worker_reply> reply = read_worker_reply(w.replies.left(end).toStdString());
        w.replies.remove(0, end + 1);
        if (reply) {
          ended(*w.line, reply->signalled, reply->code);
        } else {
          ended(*w.line, false, 1);
          w.process->kill();  // it does not speak as a worker does
          w.process->waitForFinished(5000);
        }
        w.line.reset();
        changed = true;
      } else if (w.process->state() == QProcess::NotRunning) {
        // The worker itself ended with the line: its line is named by the
        // worker's end.
        const bool killed = w.process->exitStatus() == QProcess::CrashExit;
        ended(*w.line, killed, killed ? w.process->exitCode() : std::max(1, w.process->exitCode()));
        w.line.reset();
        changed = true;
      }
    }
    return changed;
  };

  while (taken < lines.size()) {
    if (!stopping && setup.stop_requested && setup.stop_requested()) stopping = true;
    if (stopping && !stopped) {
      stop();
      stopped = true;
    }
    bool changed = false;
    // Lines that have ended in line order and wait only for their merge:
    // while a worker's worth of them waits, no line starts, so that the
    // merges never fall further behind than that and the run ends soon
    // after its last line.
    size_t waiting_merge = 0;
    while (taken + waiting_merge < lines.size() && finished[taken + waiting_merge]) ++waiting_merge;
    for (worker& w : workers) {
      if (w.line || next >= lines.size()) continue;
      if (waiting_merge >= workers.size()) break;
      if (!w.process || w.process->state() == QProcess::NotRunning) {
        if (const std::string why = start_worker(w); !why.empty()) {
          const size_t i = next++;
          run.outcomes[i] = {job_outcome::end::abandoned, why, 1, false};
          finished[i] = true;
          ++progress.done;
          changed = true;
          continue;
        }
      }
      hand(w, next++);
      changed = true;
    }
    if (changed) show();
    // One line merged at a time, the idle workers given their next line
    // between two: a merge takes long enough for workers to end meanwhile,
    // and a worker left waiting for the merges behind it is a core lost.
    if (take_ready()) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      collect_replies();
      continue;
    }
    const bool any_going = std::any_of(workers.begin(), workers.end(), [](const worker& w) { return w.line; });
    if (!any_going) continue;
    // A worker that has said something or ended is taken at once.
    if (std::none_of(workers.begin(), workers.end(), [](const worker& w) {
          return w.line && (w.process->bytesAvailable() > 0 || w.process->state() == QProcess::NotRunning);
        }))
      wait.exec();
    collect_replies();
    show();
  }
  show();  // the last state, without a step
  // Told that nothing more comes, each worker ends.
  for (worker& w : workers)
    if (w.process && w.process->state() != QProcess::NotRunning) w.process->closeWriteChannel();
  for (worker& w : workers)
    if (w.process && !w.process->waitForFinished(10000)) w.process->kill();
  return run;
}

void take_made_files(const pool_run& run, size_t line, const std::string& data_path) {
  const std::string to = platform::normalise_dir(data_path);
  for (const std::string& name : run.removed_files[line]) QFile::remove(qs(to + name));
  for (const std::string& name : run.made_files[line]) platform::copy_file_safely(run.folders[line] + name, to + name);
}

long long merge_pool_results(const platform::connection& into, const pool_run& run) {
  std::vector<merge_source> sources;
  for (size_t i = 0; i < run.result_files.size(); ++i)
    if (!run.result_files[i].empty())
      sources.push_back({run.result_files[i], run.outcomes[i].ok(), !run.outcomes[i].ok()});
  return merge_own_result_files(into, sources);
}

long long merge_pool_line(const platform::connection& into, const pool_run& run, size_t line) {
  if (run.result_files[line].empty()) return 0;
  return merge_own_result_files(into, {{run.result_files[line], run.outcomes[line].ok(), !run.outcomes[line].ok()}});
}

