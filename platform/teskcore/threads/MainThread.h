#pragma once

namespace teskcore::threads {

// The main thread is the thread that loaded the core library, unless
// SetMainThread names another one.
bool CurrentThreadIsMainThread();
// Makes the calling thread the main thread.
void SetMainThread();

}  // namespace teskcore::threads
