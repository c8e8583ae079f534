/*
 * Runs a set of run lines as separate worker processes and merges result files into the result
 * tables. `pool_for_lines` decides whether a pool is worthwhile and fills in program, worker count
 * and database; the caller adds the folders and the progress callback. `run_lines_in_pool` then
 * gives each line a numbered folder of links and collects outcome, result file and made files
 * under the line's index, whatever order the workers end in. Copying made files back and merging
 * rows are separate later steps, `take_made_files` and `merge_result_files`, so the pool's work
 * folder must outlive both.
 */
#include "frame/run_pool.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>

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
  // A missing or blank end text is no error; the search just moves on to standard error.
  QFile end(qs(end_text_file));
  if (end.open(QIODevice::ReadOnly)) {
    const QByteArray text = end.readAll().trimmed();
    if (!text.isEmpty()) return text.toStdString();
  }
  // The prefix "gorvo: " has seven characters, hence `mid(7)`. The lines "gorvo: a" and "gorvo: b"
  // give "a; b"; lines without the prefix are dropped.
  std::string reason;
  for (const QByteArray& raw : err.split('\n')) {
    QByteArray l = raw.trimmed();
    if (!l.startsWith("gorvo: ")) continue;
    reason += (reason.empty() ? "" : "; ") + l.mid(7).toStdString();
  }
  return reason.empty() ? "the run ended with status " + std::to_string(status) : reason;
}

// `index` is the zero-based position in the lines and outlasts shifts within the vector of running
// workers. The process sits behind a pointer because a QProcess can be neither copied nor moved,
// while vector elements must be.
struct worker {
  size_t index = 0;
  std::unique_ptr<QProcess> process;
};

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
    // Canonical paths resolve symbolic links, so a program started through a link is still
    // recognised. Either program name leads to "/gorvo" as the worker, since the window program
    // cannot serve as one.
    const QString running = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    for (const char* name : {"/gorvo", "/gorvo-windows"})
      if (running == QFileInfo(qs(program_dir + name)).canonicalFilePath()) pool.program = program_dir + "/gorvo";
  }
  // With 8 allowed workers, 3 lines give 3 workers; a single line gives 1 and therefore no pool.
  pool.workers = std::min(pool_worker_count(), lines);
  if (pool.workers < 2 || pool.program.empty() || !QFileInfo(qs(pool.program)).isExecutable()) return std::nullopt;
  pool.database = platform::main_db().path();
  return pool;
}

std::string pool_progress_text(const pool_progress& p, const std::string& what) {
  std::string running;
  for (const std::string& r : p.running) running += (running.empty() ? "" : ", ") + r;
  return std::to_string(p.done) + " of " + std::to_string(p.total) + " " + what + " done" +
         (running.empty() ? "" : "; running: " + running);
}

pool_run run_lines_in_pool(const std::vector<pool_line>& lines, const pool_setup& setup) {
  pool_run run;
  // These four are sized up front so that a worker's result can go straight to its line's slot, in
  // whatever order the workers end.
  run.outcomes.resize(lines.size());
  run.result_files.resize(lines.size());
  run.folders.resize(lines.size());
  run.made_files.resize(lines.size());
  // Checked before any worker starts, whoever asks for the pool.
  if (const char* going = run_refused_because()) {
    for (job_outcome& o : run.outcomes) o = {job_outcome::end::refused, going, 1, false};
    return run;
  }
  const run_going_mark pool_going(run_going_mark::pool);
  const std::string work = platform::normalise_dir(setup.work_dir);
  QDir().mkpath(qs(work));
  const QDir data(qs(platform::normalise_dir(setup.data_path)));
  // Listed once, before a worker starts, so every line gets links to the same entries and none
  // sees a file that another run adds to the data path later.
  const QFileInfoList shared = data.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);

  // The workers show nothing and wait for nobody. Qt's minimal platform,
  // as for a command-line run without a screen: the offscreen one would read
  // the whole font database in every worker (a third more instructions for
  // a short run's start).
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "minimal");

  pool_progress progress;
  progress.total = static_cast<int>(lines.size());
  std::vector<worker> going;
  size_t next = 0;
  // Workers are appended in line order and `erase` keeps that order, so the names come out in line
  // order too.
  auto show = [&] {
    progress.running.clear();
    for (const worker& w : going) progress.running.push_back(lines[w.index].who);
    if (setup.progress) setup.progress(progress);
  };
  // At least one slot is needed: with none, the inner loop would start nothing and the outer loop
  // would spin forever on the lines left.
  const int most = std::max(1, setup.workers);
  // Between changes the pool waits in an event loop that ends when any
  // worker ends, so that its slot takes the next line at once (waiting on
  // one worker would leave the slot of another that ended first idle), and
  // at least ten times a second for the progress and the windows.
  QEventLoop wait;
  QTimer tick;
  tick.setInterval(100);
  QObject::connect(&tick, &QTimer::timeout, &wait, &QEventLoop::quit);
  tick.start();
  while (next < lines.size() || !going.empty()) {
    bool changed = false;
    // Fills every free slot before waiting. A line whose program does not start takes no slot, so
    // the next line is tried at once.
    while (next < lines.size() && static_cast<int>(going.size()) < most) {
      const size_t i = next++;
      const std::string dir = work + std::to_string(i + 1) + "/";
      QDir().mkpath(qs(dir));
      // Message files are left out because a link would send the messages of several runs into one
      // shared file. Absolute targets keep the links valid from inside the line's folder.
      for (const QFileInfo& f : shared)
        if (!f.fileName().startsWith("GORVOMSG", Qt::CaseInsensitive))
          QFile::link(f.absoluteFilePath(), qs(dir) + f.fileName());
      run.folders[i] = dir;
      const std::string n = work + std::to_string(i + 1);
      // For the first line these are "1.db" and "1.end" beside the folder "1/", not in it, so they
      // never count among the files the run made.
      QStringList args{qs("PDB=" + setup.database), qs("--result-file=" + n + ".db"), qs("--end-text=" + n + ".end")};
      // "!" ends a line of the batch file for the run window; on a command
      // line it would only be warned about.
      // Each token one argument, a quoted value without its quotes: the
      // worker's command line puts them back where a value holds a blank.
      for (const std::string& w : run_line_tokens(lines[i].line))
        if (w != "!") args << qs(w);
      // Comes last on purpose: a later token of the same key wins, so this folder overrides a DP=
      // the line itself carries.
      args << qs("DP=" + dir);
      worker w{i, std::make_unique<QProcess>()};
      w.process->setProcessEnvironment(env);
      // Standard output is discarded, but standard error stays captured for `reason_of`.
      w.process->setStandardOutputFile(QProcess::nullDevice());
      w.process->start(qs(setup.program), args);
      if (!w.process->waitForStarted(10000)) {
        run.outcomes[i] = {job_outcome::end::abandoned,
                           setup.program + " cannot be started: " + w.process->errorString().toStdString(), 1, false};
        ++progress.done;
        changed = true;
        continue;
      }
      QObject::connect(w.process.get(), &QProcess::finished, &wait, &QEventLoop::quit);
      going.push_back(std::move(w));
      changed = true;
    }
    if (changed) show();
    // Reached with no worker only when the lines are used up, since the inner loop goes on while a
    // slot is free; the outer condition then ends the loop.
    if (going.empty()) continue;
    // A worker may have ended before `exec` is entered, and quitting a loop that is not running
    // has no effect. Looking at the states first avoids waiting for a signal that has already
    // passed.
    if (std::none_of(going.begin(), going.end(),
                     [](const worker& w) { return w.process->state() == QProcess::NotRunning; }))
      wait.exec();
    // Collects every worker that has ended, not just the one that woke the loop. `erase` returns
    // the next element, so the iterator advances only for workers still running.
    for (auto it = going.begin(); it != going.end();) {
      QProcess& p = *it->process;
      if (p.state() != QProcess::NotRunning) {
        ++it;
        continue;
      }
      const size_t i = it->index;
      const std::string dir = work + std::to_string(i + 1) + "/";
      const std::string results = work + std::to_string(i + 1) + ".db";
      // A crashed process has no usable exit code and counts as -1. Its outcome then carries
      // status 1, whereas an exit code of 3 is passed on as 3.
      const int status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
      if (status == 0)
        run.outcomes[i] = {};
      else
        run.outcomes[i] = {job_outcome::end::fatal,
                           reason_of(work + std::to_string(i + 1) + ".end", p.readAllStandardError(), status),
                           status < 0 ? 1 : status, false};
      if (QFileInfo::exists(qs(results))) run.result_files[i] = results;
      // What is still a link belongs to the data path; a regular file was made or replaced by the
      // run. Subfolders are not collected.
      for (const QFileInfo& f : QDir(qs(dir)).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (!f.isSymLink()) run.made_files[i].push_back(f.fileName().toStdString());
      ++progress.done;
      it = going.erase(it);
      changed = true;
    }
    show();
  }
  return run;
}

// `line` is the zero-based index into `run`, and the line's folder must still exist. The old file
// is removed first because `QFile::copy` never overwrites.
void take_made_files(const pool_run& run, size_t line, const std::string& data_path) {
  const std::string to = platform::normalise_dir(data_path);
  for (const std::string& name : run.made_files[line]) {
    const QString target = qs(to + name);
    QFile::remove(target);
    QFile::copy(qs(run.folders[line] + name), target);
  }
}

namespace {

// A table must have all five, although the merge copies only four: `id` serves to order the rows.
constexpr const char* result_columns[] = {"id", "datum", "merkmal_id", "objekt_id", "wert"};

// The result tables of a file, checked; throws file_error naming the file.
std::vector<std::string> checked_result_tables(const std::string& file) {
  // Only builds the error; the `throw` stands at each place of use, so the end of the path is
  // visible there.
  auto refuse = [&](const std::string& why) -> platform::file_error {
    return platform::file_error(file + ": " + why + "; nothing merged");
  };
  if (!QFileInfo(qs(file)).isFile()) throw refuse("no such file");
  platform::connection con{"merge_check"};
  std::vector<std::string> tables;
  try {
    con.open(file, platform::open_mode::existing);
    // SQLite answers with the single text "ok" for a sound file and with descriptions of the
    // damage otherwise, so the first value decides.
    auto ok = con.query_value("pragma integrity_check");
    if (!ok || !ok->is_text() || ok->text() != "ok") throw refuse("the file is damaged (integrity check failed)");
    auto rows = con.query("select name from sqlite_master where type = 'table' and name not like 'sqlite_%' order by rowid");
    while (rows.next()) tables.push_back(rows.as_string(0));
    for (const std::string& t : tables) {
      try {
        // Called for its exception alone; the quoted name is dropped here and made again when
        // merging.
        platform::quote_identifier(t);
      } catch (const platform::db_error&) {
        throw refuse("table \"" + t + "\" is no result table name");
      }
      // Column names are compared without regard to case, as SQLite itself treats them. Further
      // columns are allowed and are not copied.
      const std::vector<std::string> cols = con.columns(t);
      for (const char* c : result_columns)
        if (std::find_if(cols.begin(), cols.end(), [&](const std::string& n) { return QString::compare(qs(n), c, Qt::CaseInsensitive) == 0; }) == cols.end())
          throw refuse("table " + t + " has no column " + c + ", so it holds no result rows");
    }
  } catch (const platform::db_error& e) {
    con.close();
    throw refuse(std::string("not a readable result file: ") + e.what());
  }
  con.close();
  return tables;
}

}  // namespace

long long merge_result_files(const platform::connection& into, const std::vector<std::string>& files) {
  std::vector<std::vector<std::string>> tables;
  // Every file is checked before the first one is attached, so a file refused here leaves `into`
  // untouched.
  for (const std::string& f : files) tables.push_back(checked_result_tables(f));

  long long merged = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    into.exec("attach database ? as merged", {files[i]});
    // The name "merged" is used for each file in turn, so it must be free again before the next
    // attach, also after an exception. Errors are swallowed because one leaving a destructor would
    // end the program.
    struct detach {
      const platform::connection& db;
      ~detach() {
        try {
          db.exec("detach database merged");
        } catch (const platform::db_error&) {
        }
      }
    } detach_at_end{into};
    // Declared after `detach_at_end` and hence destroyed before it: SQLite cannot detach a
    // database that an open transaction is still using. Each file has its own transaction, so
    // files committed earlier stay merged.
    platform::transaction tx(into);
    for (const std::string& t : tables[i]) {
      create_result_table(into, t);
      const std::string target = platform::quote_identifier(t);
      const std::string source = "merged." + target;
      // The ids are gathered completely before rows change. Objects follow their first row: rows
      // 1, 2, 3 of objects 7, 3, 7 give the order 7, 3.
      std::vector<long long> objects;
      auto rows = into.query("select objekt_id from " + source + " group by objekt_id order by min(id)");
      while (rows.next()) objects.push_back(rows.as_int64(0));
      for (long long id : objects) {
        // Old rows go before the new ones come, so when two files hold the same object, the later
        // file's rows remain.
        delete_object_rows(into, target, id);
        // The source `id` is not copied; it only fixes the order in which the rows are inserted.
        merged += into.exec("insert into " + target + " (datum, objekt_id, merkmal_id, wert)"
                            " select datum, objekt_id, merkmal_id, wert from " + source +
                            " where objekt_id = ? order by id",
                            {id});
      }
    }
    tx.commit();
  }
  return merged;
}
