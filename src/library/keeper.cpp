#include "library/keeper.h"

#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace library {

namespace {
struct Job {
  ImportSource source;
  QByteArray raw;
  std::shared_ptr<const download::CsvData> csv;  // a table when set
};
}  // namespace

// Shared with the thread: the queue under the lock; the connection is the
// thread's alone.
struct Keeper::Worker {
  QString path;
  std::mutex lock;
  std::condition_variable wake;
  std::deque<Job> jobs;
  bool stop = false;
  QThread* thread = nullptr;
  std::unique_ptr<Library> library;

  ImportOutcome run(const Job& job) {
    if (!library) {
      Library::Opened o = Library::open(path);
      if (o.failure) return {o.failure};
      library = std::move(o.library);
    }
    return job.csv ? library->importTable(job.source, *job.csv) : library->importImage(job.source, job.raw);
  }
};

Keeper::Keeper(const QString& path, QObject* parent) : QObject(parent), worker_(std::make_shared<Worker>()) {
  qRegisterMetaType<library::ImportOutcome>();
  qRegisterMetaType<library::ImportSource>();
  worker_->path = path;
  // The destructor joins the thread, so the keeper outlives every post.
  worker_->thread = QThread::create([this, w = worker_.get()] {
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> l(w->lock);
        w->wake.wait(l, [w] { return w->stop || !w->jobs.empty(); });
        // The destructor empties the queue: a stop ends the thread at the next job.
        if (w->jobs.empty()) break;
        job = std::move(w->jobs.front());
        w->jobs.pop_front();
      }
      ImportOutcome outcome = w->run(job);
      // The bytes go before the answer waits in the queue.
      job.raw = {};
      job.csv.reset();
      QMetaObject::invokeMethod(
          this,
          [this, outcome, source = job.source] {
            --pending_;
            Q_EMIT kept(outcome, source);
          },
          Qt::QueuedConnection);
    }
    w->library.reset();
  });
  worker_->thread->setObjectName(QStringLiteral("library keeper"));
  worker_->thread->start(QThread::LowPriority);
}

Keeper::~Keeper() {
  {
    std::lock_guard<std::mutex> l(worker_->lock);
    worker_->stop = true;
    worker_->jobs.clear();
  }
  worker_->wake.notify_one();
  worker_->thread->wait();
  delete worker_->thread;
}

QString Keeper::path() const { return worker_->path; }

int Keeper::pending() const { return pending_; }

void Keeper::keepImage(const ImportSource& source, const QByteArray& raw) {
  {
    std::lock_guard<std::mutex> l(worker_->lock);
    worker_->jobs.push_back({source, raw, nullptr});
  }
  ++pending_;
  worker_->wake.notify_one();
}

void Keeper::keepTable(const ImportSource& source, std::shared_ptr<const download::CsvData> csv) {
  {
    std::lock_guard<std::mutex> l(worker_->lock);
    worker_->jobs.push_back({source, {}, std::move(csv)});
  }
  ++pending_;
  worker_->wake.notify_one();
}

}  // namespace library
