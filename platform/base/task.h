// A unit of work handed to the event loop or to a thread of its own. Move-only, so that a task
// owns what it captures (a promise, a reader, a child process) without a shared wrapper; dropping
// a task without running it destroys those captures, which is how a waiting caller learns it will
// not run.
#pragma once

#include <functional>

namespace platform {

using Task = std::move_only_function<void()>;

}  // namespace platform
