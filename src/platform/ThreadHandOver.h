#pragma once
// Hand-overs of data from one thread to another that Qt puts in order: a queued call, a task of
// Qt's thread pool, a QThread's end seen through wait() or finished(). Qt's own locks make the
// writes before the hand-over visible after it, but ThreadSanitizer cannot see those locks in a
// Qt built without it, and would report every such hand-over as a race. These marks show it the
// order; they compile to nothing in every other build.
#include <QMetaObject>
#include <QObject>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define ORV_MARK_HAND_OVERS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORV_MARK_HAND_OVERS 1
#endif
#endif

#ifdef ORV_MARK_HAND_OVERS
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace ThreadHandOver {

// What this thread wrote before Release(token) is seen by a thread after its Acquire(token).
inline void Release([[maybe_unused]] const void* token)
{
#ifdef ORV_MARK_HAND_OVERS
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void Acquire([[maybe_unused]] const void* token)
{
#ifdef ORV_MARK_HAND_OVERS
    __tsan_acquire(const_cast<void*>(token));
#endif
}

// A call queued to another thread, marked: the mark is moved last, after the function, into
// the storage Qt keeps until the call runs, and the call acquires it before anything else. A
// call that never runs (its receiver was destroyed first) acquires it as it is destroyed: the
// mark, declared last, goes first. The thread that sent the call may drop Qt's last reference
// to it after it has run, so the call releases the mark again for that destruction.
template <typename Fn>
struct MarkedCall {
    struct Mark {
        Mark() = default;
        Mark(Mark&&) noexcept { Release(this); }
        Mark(const Mark&) { Release(this); }
        Mark& operator=(const Mark&) = delete;
        ~Mark() { Acquire(this); }
    };
    Fn fn;
    Mark mark;  // declared last: moved after `fn`
    void operator()()
    {
        Acquire(&mark);
        fn();
        Release(&mark);
    }
};

// QMetaObject::invokeMethod(receiver, fn, Qt::QueuedConnection), with the hand-over of `fn` and
// of what was written before marked.
template <typename Fn>
bool Queue(QObject* receiver, Fn fn)
{
    return QMetaObject::invokeMethod(receiver, MarkedCall<Fn>{std::move(fn), {}}, Qt::QueuedConnection);
}

}  // namespace ThreadHandOver
