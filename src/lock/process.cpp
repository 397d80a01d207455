// SPDX-License-Identifier: MIT
#include "lock/process.h"

#include <tav/stdio.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iterator>

#include <fcntl.h>

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "kernel/kernel.h"
#include "lock/lock.h"
#include "streams/stream.h"

namespace tav {

namespace {
// Keeps the calling thread's kernel id beside its number afresh: in a child
// the id kept is the parent's thread's.
void know_own_kernel_thread_id();

ProcessMark unmapped_mark{0};
// Where no page can be zeroed: the id of the process that has made the
// streams its own.
ProcessMark kept_mark{0};

// The mark to use from here on, mapping its page on the first call.
ProcessMark *mapped_process_mark() {
  ProcessMark *mark = process_mark.load(std::memory_order_acquire);
  if (mark != &unmapped_mark) {
    return mark;
  }
  mark = &kept_mark;
#ifdef MADV_WIPEONFORK
  const int saved = errno;
  void *page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page != MAP_FAILED) {
    if (::madvise(page, 4096, MADV_WIPEONFORK) == 0) {
      mark = static_cast<ProcessMark *>(page);
    } else {
      ::munmap(page, 4096);
    }
  }
  errno = saved;
#endif
  ProcessMark *expected = &unmapped_mark;
  if (!process_mark.compare_exchange_strong(expected, mark,
                                            std::memory_order_acq_rel)) {
    // Another thread, or a signal handler, mapped one first.
    if (mark != &kept_mark) {
      const int saved_again = errno;
      ::munmap(mark, 4096);
      errno = saved_again;
    }
    return expected;
  }
  return mark;
}

// The value the mark takes in this process once it has made the streams
// its own.
std::uint32_t marked_here(const ProcessMark *mark) {
  return mark == &kept_mark ? static_cast<std::uint32_t>(::getpid())
                            : kMarkedHere;
}

// Every signal blocked for the life of the object: a handler that reported
// while its own thread makes the streams the process's own would wait for
// that thread.
class SignalsBlocked {
public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    (void)pthread_sigmask(SIG_BLOCK, &all, &before_);
  }
  SignalsBlocked(const SignalsBlocked &) = delete;
  SignalsBlocked &operator=(const SignalsBlocked &) = delete;
  ~SignalsBlocked() { (void)pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

private:
  sigset_t before_ = {};
};

// No thread of this process has taken a lock yet: a holder other than the
// calling thread is one of the parent's, and the waiter bit stands for the
// parent's waiters.
void forget_parents_holders() {
  for_each_stream([](_TAV_FILE &stream) {
    StreamLock &lock = stream.lock;
    if ((lock.word.load(std::memory_order_relaxed) & kHolderMask) !=
        this_thread_id()) {
      lock.frame.store(0, std::memory_order_relaxed);
      lock.word.store(0, std::memory_order_relaxed);
    }
  });
  know_own_kernel_thread_id();
}
// Where no page can be zeroed, a process that finds another's id in the
// mark, with no fork handler run, is a guest: its memory may be its
// parent's own (vfork, clone with CLONE_VM), where a parent's thread may
// hold a stream and will let it go, or a copy made without the handlers
// (_Fork, clone, the fork system call), where the holder is gone. It cannot
// tell which, so it leaves the mark and the words as they are, and forgets
// a holder only once its stream's word has not changed for as long as a
// waiter's longest sleep: in a copy the holder never comes back, and in the
// parent's memory one blocked that long is written beside rather than
// waited for.
void forget_stuck_holder(_TAV_FILE &stream) {
  LockWord &word = stream.lock.word;
  std::uint32_t seen = word.load(std::memory_order_relaxed);
  const std::uint32_t holder = seen & kHolderMask;
  if (holder == 0 || holder == this_thread_id()) {
    stream.stuck_word.store(0, std::memory_order_relaxed);
    return;
  }
  const auto now =
      static_cast<std::uint32_t>(kernel::monotonic_nanoseconds() / 1000000);
  if (seen != stream.stuck_word.load(std::memory_order_relaxed)) {
    stream.stuck_word.store(seen, std::memory_order_relaxed);
    stream.stuck_since.store(now, std::memory_order_relaxed);
    return;
  }
  if (now - stream.stuck_since.load(std::memory_order_relaxed) >=
      kLongestSleepNanoseconds / 1000000) {
    // Cleared as a release clears it, the frame first.
    stream.lock.frame.store(0, std::memory_order_relaxed);
    (void)word.compare_exchange_strong(seen, 0, std::memory_order_relaxed,
                                       std::memory_order_relaxed);
    stream.stuck_word.store(0, std::memory_order_relaxed);
  }
}
} // namespace

std::atomic<ProcessMark *> process_mark{&unmapped_mark};

// One thread forgets, with its signals blocked; any other thread of the
// process that gets here meanwhile waits the moment it takes. Nothing else
// in the process can take a lock until then, so what the forgetting thread
// finds is all the parent's.
void enter_process() {
  ProcessMark *mark = mapped_process_mark();
  const std::uint32_t here = marked_here(mark);
  const std::uint32_t found = mark->load(std::memory_order_acquire);
  if (found == here) {
    return;
  }
  if (mark == &kept_mark && found != 0) {
    // Another process's id, and no fork handler has run here: see
    // forget_stuck_holder.
    for_each_stream(forget_stuck_holder);
    return;
  }
  const SignalsBlocked blocked;
  long long entering_since = 0;
  for (;;) {
    std::uint32_t seen = mark->load(std::memory_order_acquire);
    if (seen == here) {
      return;
    }
    if (seen == (here | kEntering)) {
      // Another thread is at it: a few stores, with its signals blocked.
      // One still at it after a waiter's longest sleep was a child of
      // vfork, killed there, and the work is done again.
      const long long now = kernel::monotonic_nanoseconds();
      if (entering_since == 0) {
        entering_since = now;
      } else if (now - entering_since >= kLongestSleepNanoseconds &&
                 mark->compare_exchange_strong(seen, here | kEntering,
                                               std::memory_order_acq_rel,
                                               std::memory_order_relaxed)) {
        forget_parents_holders();
        mark->store(here, std::memory_order_release);
        return;
      }
      (void)sched_yield();
      continue;
    }
    // Anything else was left by a parent: nothing, its own mark, or a
    // parent's thread in the middle of this.
    if (mark->compare_exchange_weak(seen, here | kEntering,
                                    std::memory_order_acq_rel,
                                    std::memory_order_relaxed)) {
      forget_parents_holders();
      mark->store(here, std::memory_order_release);
      return;
    }
  }
}

void enter_process_if_new() {
  if (!process_entered()) {
    enter_process();
  }
}

namespace {
#if defined(__linux__)
// The kernel's id of the thread that pthread_self() names, read from the
// clock of its processor time, which Linux numbers after it (glibc and musl
// make the number without a system call). In a child of vfork that is the
// id of the parent's thread that made it, whose memory the child runs on:
// the thread that the child's number stands for.
std::uint32_t this_kernel_thread_id() {
  clockid_t clock = 0;
  if (pthread_getcpuclockid(pthread_self(), &clock) != 0 ||
      (clock & 7) != 6) { // a thread's clock of its scheduled time
    return 0;
  }
  return static_cast<std::uint32_t>(~(clock >> 3));
}

// The calls in which a thread makes a child: while a child of vfork lives,
// its parent's thread waits in one.
constexpr long kMakingAChild[] = {
#if defined(SYS_vfork)
    SYS_vfork,
#endif
#if defined(SYS_clone3)
    SYS_clone3,
#endif
    SYS_clone};

// What Linux tells of the process and its threads, in files of /proc, read
// a line at a time with errno kept and cancellation held off; a signal
// handler may read them.
class ProcFile {
public:
  explicit ProcFile(const char *path) {
    (void)pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancel_state_);
    file_ = kernel::open_file(path);
  }
  // /proc/ID/NAME, for the thread with the kernel's id ID.
  ProcFile(std::uint32_t kernel_id, const char *name)
      : ProcFile(thread_path(kernel_id, name).text) {}
  ProcFile(const ProcFile &) = delete;
  ProcFile &operator=(const ProcFile &) = delete;
  ~ProcFile() {
    if (file_ >= 0) {
      kernel::close_file(file_);
    }
    (void)pthread_setcancelstate(cancel_state_, nullptr);
  }

  // The negated errno of the open, or 0.
  long error() const { return file_ < 0 ? file_ : 0; }

  // The next line's first bytes (as many as fit), NUL-terminated; false at
  // the end of the file.
  template <std::size_t size> bool next_line(char (&line)[size]) {
    std::size_t kept = 0;
    for (;;) {
      if (at_ == end_ && !refill()) {
        line[kept] = '\0';
        return kept > 0;
      }
      const char byte = piece_[at_++];
      if (byte == '\n') {
        line[kept] = '\0';
        return true;
      }
      if (kept < size - 1) {
        line[kept++] = byte;
      }
    }
  }

private:
  struct Path {
    char text[32];
  };
  static Path thread_path(std::uint32_t kernel_id, const char *name) {
    static constexpr char kProc[] = "/proc/";
    Path path = {};
    char *end = std::copy(kProc, kProc + sizeof kProc - 1, path.text);
    char digits[10];
    char *first = digits + sizeof digits;
    for (std::uint32_t rest = kernel_id; rest != 0; rest /= 10) {
      *--first = static_cast<char>('0' + rest % 10);
    }
    end = std::copy(first, digits + sizeof digits, end);
    *end++ = '/';
    for (; *name != '\0' && end < path.text + sizeof path.text - 1; ++name) {
      *end++ = *name;
    }
    return path;
  }

  bool refill() {
    const long got =
        file_ >= 0 ? kernel::read_some(file_, piece_, sizeof piece_) : -1;
    at_ = 0;
    end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    return end_ > 0;
  }

  long file_ = -1;
  int cancel_state_ = PTHREAD_CANCEL_ENABLE;
  char piece_[512] = {};
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

std::uintptr_t parse_number(const char *&p, unsigned base) {
  std::uintptr_t value = 0;
  for (;; ++p) {
    unsigned digit;
    if (*p >= '0' && *p <= '9') {
      digit = static_cast<unsigned>(*p - '0');
    } else if (base == 16 && *p >= 'a' && *p <= 'f') {
      digit = static_cast<unsigned>(*p - 'a' + 10);
    } else {
      return value;
    }
    value = value * base + digit;
  }
}

// Whether two addresses of the process lie in one mapping of its memory
// (/proc/self/maps, a line "START-END ..." each): a thread's stack is a
// mapping of its own, and an alternate signal stack another, unless one
// was made next to the other with the same rights.
bool in_one_mapping(std::uintptr_t a, std::uintptr_t b) {
  ProcFile maps("/proc/self/maps");
  char line[40] = {};
  while (maps.next_line(line)) {
    const char *p = line;
    const std::uintptr_t start = parse_number(p, 16);
    const std::uintptr_t end = *p == '-' ? parse_number(++p, 16) : 0;
    if (start <= a && a < end) {
      return start <= b && b < end;
    }
  }
  return false;
}

// Linux counts processor time in ticks of 1/100 s (USER_HZ) on every
// processor the library runs on.
constexpr unsigned long long kTicksPerSecond = 100;

// The state of the thread and the processor time it has had in its own
// code, from /proc/ID/stat; '\0' where it cannot be read, 'X' where it has
// ended.
char thread_state(std::uint32_t kernel_id, unsigned long long &user_ticks) {
  ProcFile stat(kernel_id, "stat");
  if (stat.error() == -ENOENT) {
    // No such thread, where /proc is there to say so.
    const ProcFile own("/proc/self/stat");
    return own.error() == 0 ? 'X' : '\0';
  }
  char line[512] = {};
  if (!stat.next_line(line)) {
    return '\0';
  }
  // After the name in parentheses, which may hold anything: the state,
  // then ten numbers, then the user time.
  const char *p = std::strrchr(line, ')');
  if (p == nullptr || p[1] != ' ' || p[2] == '\0') {
    return '\0';
  }
  const char state = p[2];
  p += 3; // the blank before the first number
  for (int field = 0; field < 10 && p != nullptr; ++field) {
    p = std::strchr(p + 1, ' ');
  }
  if (p == nullptr) {
    return '\0';
  }
  user_ticks = parse_number(++p, 10);
  return state;
}

// How many write calls the thread has made, from /proc/ID/io ("syscw: N");
// all ones where it cannot be read.
std::uintptr_t write_calls(std::uint32_t kernel_id) {
  ProcFile io(kernel_id, "io");
  static constexpr char kWrites[] = "syscw: ";
  char line[48] = {};
  while (io.next_line(line)) {
    if (std::strncmp(line, kWrites, sizeof kWrites - 1) == 0) {
      const char *p = line + sizeof kWrites - 1;
      return parse_number(p, 10);
    }
  }
  return ~std::uintptr_t{0};
}

// A holder seen running in this waiter's last look at it.
inline thread_local std::uint32_t running_holder TAV_THREAD_STORAGE = 0;
inline thread_local std::uintptr_t running_frame TAV_THREAD_STORAGE = 0;
inline thread_local unsigned long long running_ticks TAV_THREAD_STORAGE = 0;
inline thread_local std::uintptr_t running_writes TAV_THREAD_STORAGE = 0;

// The processor time in its own code that a running holder must have had,
// with no write call, since a waiter first saw it running: a quarter
// second. A call that holds a stream writes each time its buffer fills,
// and waits for the descriptor in the system's code; no call runs its own
// code that long between two writes but one that has the host format
// hundreds of megabytes. It is counted in processor time, not against the
// wall: a thread that shares its processor with others gets a small part
// of the wall time, and would never seem to run all along.
constexpr unsigned long long kOwnCodeTicks = kTicksPerSecond / 4;

// Whether the holder, running now, has run its own code for kOwnCodeTicks,
// and made no write call, since this waiter first saw it running with the
// same frame.
bool running_all_along(std::uint32_t kernel_id, std::uint32_t id,
                       std::uintptr_t frame, unsigned long long user_ticks) {
  const std::uintptr_t writes = write_calls(kernel_id);
  if (running_holder == id && running_frame == frame &&
      running_writes == writes && writes != ~std::uintptr_t{0}) {
    if (user_ticks - running_ticks >= kOwnCodeTicks) {
      running_holder = 0;
      return true;
    }
    return false;
  }
  running_holder = id;
  running_frame = frame;
  running_ticks = user_ticks;
  running_writes = writes;
  return false;
}

// The stack pointer of a thread that is blocked or stopped, from
// /proc/ID/syscall ("NUMBER ARGUMENT... SP PC", or "-1 SP PC" outside a
// call); false where the thread runs, cannot be read, or is in a call that
// makes a child.
bool blocked_stack_pointer(std::uint32_t kernel_id,
                           std::uintptr_t &stack_pointer) {
  ProcFile file(kernel_id, "syscall");
  char line[256] = {};
  if (!file.next_line(line) || line[0] == 'r') { // "running"
    return false;
  }
  const char *p = line;
  const bool in_a_call = *p != '-';
  p += in_a_call ? 0 : 1;
  const auto call = static_cast<long>(parse_number(p, 10));
  if (in_a_call && std::find(std::begin(kMakingAChild), std::end(kMakingAChild),
                             call) != std::end(kMakingAChild)) {
    return false;
  }
  // The arguments, then the stack pointer: each " 0x" and hexadecimal.
  for (int field = in_a_call ? 0 : 6; field <= 6; ++field) {
    if (p[0] != ' ' || p[1] != '0' || p[2] != 'x') {
      return false;
    }
    p += 3;
    stack_pointer = parse_number(p, 16);
  }
  return true;
}

// Whether a thread of the process is, for certain, not in the call whose
// frame is at `frame`:
// - it has ended;
// - it is blocked or stopped above that frame, in the mapping of its
//   stack, and not in a call that makes a child (vfork, clone): while its
//   vfork child lives the thread waits there, and the child may be in the
//   call, below it;
// - it has been running each time a waiter has looked, and has had a
//   quarter second of processor time in its own code with no write call
//   since the first look: a call that holds a stream writes, and waits for
//   the descriptor, in the system; a thread that only runs is in a loop of
//   its own.
// A signal handler that interrupted the call runs below its frame, or on an
// alternate signal stack of its own mapping, and is never taken for gone
// while it blocks. Where /proc cannot be read, nothing is certain.
bool kernel_thread_left_call(std::uint32_t kernel_id, std::uint32_t id,
                             std::uintptr_t frame) {
  unsigned long long ticks = 0;
  const char state = thread_state(kernel_id, ticks);
  if (state == 'X' || state == 'R') {
    return state == 'X' || running_all_along(kernel_id, id, frame, ticks);
  }
  running_holder = 0;
  std::uintptr_t stack_pointer = 0;
  return state != '\0' && blocked_stack_pointer(kernel_id, stack_pointer) &&
         stack_pointer > frame && in_one_mapping(frame, stack_pointer);
}
#else
// No host but Linux tells where another thread is.
std::uint32_t this_kernel_thread_id() { return 0; }
bool kernel_thread_left_call(std::uint32_t /*kernel_id*/, std::uint32_t /*id*/,
                             std::uintptr_t /*frame*/) {
  return false;
}
#endif

// A thread's number, kept where the thread's end finds it. A thread that
// reports again from a later key's destructor takes a number afresh.
pthread_key_t number_key;
// An int, not a bool: a byte's atomic exchange is a call into libatomic on
// some targets (riscv64), and the library needs nothing but the C library.
std::atomic<int> number_key_made{0};

// The kernel's id of the thread that has each of the lower numbers, 0 where
// none is known, so that a waiter can ask the system what a holder's thread
// is doing (thread_left_call). Numbers are handed out from the lowest,
// so only a process with tens of thousands of threads at once has numbers
// past these, and their holders are simply waited for.
constexpr std::uint32_t kThreadsKnown = 65536;
std::atomic<std::uint32_t> kernel_thread_ids[kThreadsKnown];

void know_kernel_thread_id(std::uint32_t id, std::uint32_t kernel_id) {
  if (id <= kThreadsKnown) {
    kernel_thread_ids[id - 1].store(kernel_id, std::memory_order_release);
  }
}

void know_own_kernel_thread_id() {
  const std::uint32_t id = current_thread_id;
  if (id != 0) {
    know_kernel_thread_id(id, this_kernel_thread_id());
  }
}

// Key destructors run while the ending thread's own variables still stand.
void give_back_number(void *number) {
  auto *id = static_cast<std::uint32_t *>(number);
  if (*id != 0) {
    know_kernel_thread_id(*id, 0);
    give_back_thread_id(*id);
    *id = 0;
  }
}

__attribute__((constructor)) void make_number_key() {
  number_key_made.store(
      pthread_key_create(&number_key, give_back_number) == 0 ? 1 : 0,
      std::memory_order_release);
}

// Unloaded by dlclose, the library must leave no destructor behind for
// the threads that live on.
__attribute__((destructor)) void delete_number_key() {
  if (number_key_made.exchange(0) != 0) {
    (void)pthread_key_delete(number_key);
  }
}
} // namespace

// A number taken before the library's constructors ran (by another
// object's constructor) is never given back: one number of millions.
void keep_thread_id(std::uint32_t id) {
  current_thread_id = id;
  know_kernel_thread_id(id, this_kernel_thread_id());
  if (number_key_made.load(std::memory_order_acquire) != 0) {
    // The key holds where the number is, which the thread keeps.
    (void)pthread_setspecific(number_key, &current_thread_id);
  }
}

bool thread_left_call(std::uint32_t id, std::uintptr_t frame) {
  if (id > kThreadsKnown || frame == 0) {
    return false;
  }
  const std::uint32_t kernel_id =
      kernel_thread_ids[id - 1].load(std::memory_order_acquire);
  return kernel_id != 0 && kernel_thread_left_call(kernel_id, id, frame);
}

bool left_own_call(std::uintptr_t frame, std::uintptr_t here) {
  return frame != 0 && here >= frame && !kernel::on_alternate_stack();
}

namespace {
// fork runs this in its child before anything else there. It makes the
// child enter afresh even where the system takes MADV_WIPEONFORK and does
// not zero the page (qemu-user does not).
void renew_mark_in_child() {
  process_mark.load(std::memory_order_relaxed)
      ->store(0, std::memory_order_relaxed);
  know_own_kernel_thread_id();
}

__attribute__((constructor)) void watch_forks() {
  (void)pthread_atfork(nullptr, nullptr, renew_mark_in_child);
}
} // namespace

} // namespace tav
