// tarnxml::ThreadSlot: a value of its own for each thread that asks.
//
// A thread_local with a destructor is registered with the C library at its
// first use on a thread, and when memory has run out that registration ends
// the process on the spot. A slot makes its value on the first Get() of a
// thread and destroys it when the thread ends, as such a thread_local would,
// but a thread that cannot have its value is told so: Get() gives null, and
// the caller fails its operation the ordinary way.
//
// A slot is made once (a static of the function that uses it) and never
// destroyed: it has no destructor, so that nothing is registered for the
// end of the process either.
#ifndef TARNXML_PLATFORM_DIAG_THREAD_SLOT_H
#define TARNXML_PLATFORM_DIAG_THREAD_SLOT_H

#include <pthread.h>

#include <new>

namespace tarnxml {

template <class T>
class ThreadSlot {
 public:
  ThreadSlot() noexcept : _ready(pthread_key_create(&_key, &Destroy) == 0) {}
  ThreadSlot(const ThreadSlot&) = delete;
  ThreadSlot& operator=(const ThreadSlot&) = delete;

  // The calling thread's value, made (value-initialised) on its first call;
  // null when there is no memory for it.
  T* Get() noexcept {
    if (!_ready) return nullptr;
    if (void* value = pthread_getspecific(_key)) return static_cast<T*>(value);
    T* made = nullptr;
    try {
      made = new T();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    if (pthread_setspecific(_key, made) != 0) {
      delete made;
      return nullptr;
    }
    return made;
  }

 private:
  static void Destroy(void* value) { delete static_cast<T*>(value); }

  pthread_key_t _key;
  bool _ready;
};

}  // namespace tarnxml

#endif
