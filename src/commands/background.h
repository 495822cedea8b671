#pragma once

#include <functional>

// Runs `work` on a worker thread and waits for it in a local event loop, so the window keeps
// repainting and the progress dialog keeps moving while input stays blocked by the modal dialog.
// `work` may touch files and its own objects only: no widgets, no QPixmap, no database, no state
// holder. An exception thrown by `work` is thrown again here, on the calling thread.
void runInBackground(const std::function<void()>& work);

// The same, calling `poll` on the calling thread every `intervalMs` while `work` runs and once
// more when it has ended, so the caller can show how far the work is.
void runInBackground(const std::function<void()>& work, const std::function<void()>& poll, int intervalMs = 30);

// The first form by a name of its own, to hand to the data layer's verbs that run part of their
// work off the calling thread (Media's).
inline void runWorkInBackground(const std::function<void()>& work)
{
    runInBackground(work);
}
