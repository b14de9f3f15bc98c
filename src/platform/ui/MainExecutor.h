#pragma once

namespace cobblemere {

// Delivers DispatchQueue::main() work through the Qt event loop of the running application, so
// work queued from any thread runs on the thread that owns the widgets. Call once after the
// QApplication exists; work queued before that is handed over in order.
void installQtMainExecutor();

// Restores the run loop (for tests that drive the main queue themselves).
void removeQtMainExecutor();

}  // namespace cobblemere
