// Render-scene commands from other threads. A render engine may render on a thread of its
// own; the thread summator companion hands its commands to the library through the callbacks
// below. The database takes no lock of its own, so a command never runs on the render thread:
// it is queued for the thread that owns the applications (the one that started the first of
// them) and runs there when that thread next idles (AppOnIdle), or at once when the owning
// thread itself asks. A command asked for with "wait" blocks its thread until it has run;
// when the last application goes, queued commands are dropped and waiting threads get 0.
#pragma once

#include <drawbase/types.h>

namespace drawbase::foundation {

using SceneCommand = LONG (*)(DB_UINT_PTR data);

// Queues `command` for the owning thread (runs it at once on that thread); 1, or 0 when no
// application is open.
LONG PostSceneCommand(SceneCommand command, DB_UINT_PTR data);
// Runs `command` on the owning thread and returns its result: at once there, else queued and
// waited for; 0 when no application is open (or it closes while the caller waits).
LONG RunSceneCommand(SceneCommand command, DB_UINT_PTR data);
// A render was interrupted from the editor; TakeRenderInterrupted reads and clears the mark.
void MarkRenderInterrupted();
bool TakeRenderInterrupted();

// On the owning thread: runs every queued command; returns how many ran.
int RunPendingSceneCommands();
// The first application opens the queue on its thread; the last one closes it.
void OpenSceneCommands();
void CloseSceneCommands();

}  // namespace drawbase::foundation
