// Loaded with LD_PRELOAD into the program: counts every heap allocation made after the program's
// first write to its terminal (its first frame), and writes the call stack of each to the file
// named by ZOKALLOC_LOG, one "alloc" line and its frames per allocation, and at the end the
// line "total N".
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using MallocFn = void* (*)(size_t);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using MemalignFn = int (*)(void**, size_t, size_t);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using WritevFn = ssize_t (*)(int, const iovec*, int);
using FreeFn = void (*)(void*);

MallocFn real_malloc;
CallocFn real_calloc;
ReallocFn real_realloc;
MemalignFn real_memalign;
WriteFn real_write;
WritevFn real_writev;
FreeFn real_free;

std::atomic<bool> started{false};
std::atomic<long> count{0};
int log_fd = -1;
thread_local bool inside = false;

// dlsym may itself call calloc before real_calloc is known: serve it from here.
alignas(16) char bootstrap[4096];
size_t bootstrap_used = 0;

void resolve() {
  static bool done = false;
  if (done) return;
  done = true;
  real_malloc = reinterpret_cast<MallocFn>(dlsym(RTLD_NEXT, "malloc"));
  real_calloc = reinterpret_cast<CallocFn>(dlsym(RTLD_NEXT, "calloc"));
  real_realloc = reinterpret_cast<ReallocFn>(dlsym(RTLD_NEXT, "realloc"));
  real_memalign = reinterpret_cast<MemalignFn>(dlsym(RTLD_NEXT, "posix_memalign"));
  real_write = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
  real_writev = reinterpret_cast<WritevFn>(dlsym(RTLD_NEXT, "writev"));
  real_free = reinterpret_cast<FreeFn>(dlsym(RTLD_NEXT, "free"));
}

void note(const char* what, size_t n) {
  if (!started.load(std::memory_order_relaxed) || inside) return;
  inside = true;
  count.fetch_add(1);
  if (log_fd >= 0) {
    char line[64];
    int len = std::snprintf(line, sizeof line, "alloc %s %zu\n", what, n);
    real_write(log_fd, line, static_cast<size_t>(len));
    void* frames[24];
    int depth = backtrace(frames, 24);
    backtrace_symbols_fd(frames, depth, log_fd);
  }
  inside = false;
}

void first_write(int fd) {
  if (!started.load(std::memory_order_relaxed) && isatty(fd)) started.store(true);
}

struct Init {
  Init() {
    resolve();
    inside = true;
    void* frames[2];
    backtrace(frames, 2);  // loads what backtrace needs now, not at the first allocation
    if (const char* path = std::getenv("ZOKALLOC_LOG")) {
      log_fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    inside = false;
  }
  ~Init() {
    if (log_fd >= 0) {
      char line[64];
      int len = std::snprintf(line, sizeof line, "total %ld\n", count.load());
      real_write(log_fd, line, static_cast<size_t>(len));
    }
  }
} init;

}  // namespace

extern "C" {

void* malloc(size_t n) {
  if (!real_malloc) resolve();
  note("malloc", n);
  return real_malloc(n);
}

void* calloc(size_t a, size_t b) {
  if (!real_calloc) {
    // Inside dlsym, before calloc is known.
    size_t n = (a * b + 15) & ~size_t{15};
    if (bootstrap_used + n > sizeof bootstrap) return nullptr;
    void* p = bootstrap + bootstrap_used;
    bootstrap_used += n;
    std::memset(p, 0, n);
    return p;
  }
  note("calloc", a * b);
  return real_calloc(a, b);
}

void* realloc(void* p, size_t n) {
  if (!real_realloc) resolve();
  note("realloc", n);
  return real_realloc(p, n);
}

int posix_memalign(void** p, size_t align, size_t n) {
  if (!real_memalign) resolve();
  note("posix_memalign", n);
  return real_memalign(p, align, n);
}

void free(void* p) {
  if (p >= static_cast<void*>(bootstrap) && p < static_cast<void*>(bootstrap + sizeof bootstrap))
    return;
  if (!real_free) resolve();
  if (real_free) real_free(p);
}

ssize_t write(int fd, const void* buf, size_t n) {
  if (!real_write) resolve();
  first_write(fd);
  return real_write(fd, buf, n);
}

ssize_t writev(int fd, const iovec* iov, int cnt) {
  if (!real_writev) resolve();
  first_write(fd);
  return real_writev(fd, iov, cnt);
}

}  // extern "C"
