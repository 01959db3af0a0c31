// The stdout writer's thread and its queue.
#include "platform/host/frontend/outputs/stdout_writer.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/host/frontend/outputs/standard_output.h"
#include "platform/host/frontend/signals/signal_routing.h"

// Passes text from the caller to a detached thread through a queue that both own, so the queue
// outlives whichever side ends first. Write appends under the mutex, the thread takes the whole
// backlog and writes it with the mutex released, and Flush waits on the same condition variable.
struct StdoutWriter::Queue {
  std::mutex mutex;
  std::condition_variable changed;
  std::string pending;
  bool writing = false;
  bool closing = false;
};

namespace {

void WriteQueued(const std::shared_ptr<StdoutWriter::Queue>& queue) {
  std::unique_lock<std::mutex> lock(queue->mutex);
  for (;;) {
    queue->changed.wait(lock, [&] { return queue->closing || !queue->pending.empty(); });
    // Empty here means that closing ended the wait, so the thread returns and gives up its share
    // of the queue.
    if (queue->pending.empty()) return;
    std::string bytes;
    bytes.swap(queue->pending);
    // These bytes have left pending but are not yet out; without this flag Flush would return too
    // early.
    queue->writing = true;
    lock.unlock();
    const bool written = WriteStdout(bytes);
    lock.lock();
    queue->writing = false;
    // After a failure nothing more is written: the run ends on it.
    if (!written) queue->closing = true;
    queue->changed.notify_all();
  }
}

}  // namespace

StdoutWriter::StdoutWriter() : queue_(std::make_shared<Queue>()) {
  // A new thread inherits its creator's signal mask, so this must come before the thread is
  // started.
  const SignalsHeld held;
  std::thread(WriteQueued, queue_).detach();
}

StdoutWriter::~StdoutWriter() {
  const std::lock_guard<std::mutex> lock(queue_->mutex);
  queue_->closing = true;
  queue_->pending.clear();
  queue_->changed.notify_all();
}

void StdoutWriter::Write(std::string bytes) {
  const std::lock_guard<std::mutex> lock(queue_->mutex);
  if (queue_->closing) return;
  queue_->pending += bytes;
  queue_->changed.notify_all();
}

bool StdoutWriter::Flush(const std::function<bool()>& meanwhile, std::chrono::milliseconds period) {
  std::unique_lock<std::mutex> lock(queue_->mutex);
  for (;;) {
    if (queue_->closing || (queue_->pending.empty() && !queue_->writing)) return true;
    if (queue_->changed.wait_for(lock, period, [&] {
          return queue_->closing || (queue_->pending.empty() && !queue_->writing);
        })) {
      return true;
    }
    // Released so that the writer can go on, and so that meanwhile() may itself call Write without
    // a deadlock.
    lock.unlock();
    const bool go_on = meanwhile();
    lock.lock();
    if (!go_on) return false;
  }
}
