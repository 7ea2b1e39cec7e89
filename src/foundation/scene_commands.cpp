/*
 * Hands scene commands from other threads to one owning thread and runs them there. All state is
 * one Queue, never destroyed and guarded by its mutex, plus an atomic interrupt mark.
 * OpenSceneCommands records the owner and opens the queue. PostSceneCommand and RunSceneCommand,
 * called from other threads, append Pending items, and RunSceneCommand then sleeps on `finished`.
 * RunPendingSceneCommands, on the owner, pops and runs the items and wakes the waiters.
 * CloseSceneCommands ends every waiting call with result 0.
 */
#include "foundation/scene_commands.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace drawbase::foundation {

namespace {

// Held by shared_ptr so that a waiting caller keeps its item alive after the runner has popped it
// from the deque. `done` and `result` are only read or written under the queue's lock.
struct Pending {
  SceneCommand command;
  DB_UINT_PTR data;
  // Set for a caller that waits: the result and whether the command ran (or was dropped).
  bool waited = false;
  bool done = false;
  LONG result = 0;
};

struct Queue {
  std::mutex lock;
  std::condition_variable finished;
  std::deque<std::shared_ptr<Pending>> pending;
  std::thread::id owner;
  bool open = false;
};

Queue& TheQueue() {
  // Never destroyed: a render thread may still call in while the process exits.
  static Queue* queue = new Queue;
  return *queue;
}

std::atomic<bool> g_interrupted{false};

}  // namespace

LONG PostSceneCommand(SceneCommand command, DB_UINT_PTR data) {
  if (!command) return 0;
  Queue& q = TheQueue();
  {
    std::lock_guard guard(q.lock);
    if (!q.open) return 0;
    if (std::this_thread::get_id() != q.owner) {
      q.pending.push_back(std::make_shared<Pending>(Pending{command, data}));
      return 1;
    }
  }
  // Runs after the lock is released: std::mutex is not recursive, so a command that posts or runs
  // another command would otherwise deadlock. The command's own result is discarded here.
  command(data);
  return 1;
}

LONG RunSceneCommand(SceneCommand command, DB_UINT_PTR data) {
  if (!command) return 0;
  Queue& q = TheQueue();
  std::unique_lock guard(q.lock);
  if (!q.open) return 0;
  if (std::this_thread::get_id() == q.owner) {
    // Released for the same reason as in PostSceneCommand: the command may call back into this
    // queue.
    guard.unlock();
    return command(data);
  }
  auto item = std::make_shared<Pending>(Pending{command, data, true});
  q.pending.push_back(item);
  // wait releases the lock while it sleeps, and the predicate absorbs spurious wakeups. `done` is
  // set either by the runner, with the command's result, or by CloseSceneCommands, with 0.
  q.finished.wait(guard, [&] { return item->done; });
  return item->result;
}

void MarkRenderInterrupted() { g_interrupted.store(true, std::memory_order_relaxed); }
bool TakeRenderInterrupted() { return g_interrupted.exchange(false, std::memory_order_relaxed); }

int RunPendingSceneCommands() {
  Queue& q = TheQueue();
  int ran = 0;
  for (;;) {
    std::shared_ptr<Pending> item;
    {
      std::lock_guard guard(q.lock);
      // Open and the owner are checked again on every pass. A close between two commands stops the
      // loop, and a call from another thread runs nothing and returns 0.
      if (!q.open || std::this_thread::get_id() != q.owner || q.pending.empty()) return ran;
      item = q.pending.front();
      q.pending.pop_front();
    }
    // Runs outside the lock, so the command may queue more. Those are appended and run by this
    // same loop before it returns.
    LONG result = item->command(item->data);
    ++ran;
    std::lock_guard guard(q.lock);
    item->result = result;
    item->done = true;
    // notify_all because several callers may sleep on the one condition variable, each waiting for
    // its own item.
    q.finished.notify_all();
  }
}

void OpenSceneCommands() {
  Queue& q = TheQueue();
  std::lock_guard guard(q.lock);
  // A later call moves ownership to the calling thread.
  q.owner = std::this_thread::get_id();
  q.open = true;
}

void CloseSceneCommands() {
  Queue& q = TheQueue();
  std::lock_guard guard(q.lock);
  q.open = false;
  for (auto& item : q.pending) {
    item->result = 0;
    item->done = true;
  }
  q.pending.clear();
  q.finished.notify_all();
  // The mark is cleared so that a stale interrupt does not reach the next application.
  g_interrupted.store(false, std::memory_order_relaxed);
}

}  // namespace drawbase::foundation
