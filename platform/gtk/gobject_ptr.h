// Owning references to GObjects for the GTK backend. Every GObject the backend keeps is held by a
// `GObjectPtr`, so that a reference is dropped exactly once whatever path a window or dialog takes.
#pragma once

#include <glib-object.h>

#include <utility>

namespace platform::gtk {

template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  /// Takes over a reference the caller already owns (a constructor's "transfer full" result).
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  /// Adds a reference of its own to an object owned elsewhere (GTK's toplevel windows).
  static GObjectPtr retain(T* object) {
    if (object) g_object_ref(object);
    return GObjectPtr(object);
  }
  /// Takes over a newly made object whose reference may still be floating (most widgets).
  static GObjectPtr sink(T* object) {
    if (object) g_object_ref_sink(object);
    return GObjectPtr(object);
  }

  GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectPtr() { reset(); }

  void reset() {
    if (T* old = std::exchange(object_, nullptr)) g_object_unref(old);
  }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

/// A GLib function pointer for `g_signal_connect`: every handler is cast to the generic type once,
/// here, instead of at each connection.
template <class F>
GCallback signal_handler(F* handler) {
  return reinterpret_cast<GCallback>(handler);
}

}  // namespace platform::gtk
