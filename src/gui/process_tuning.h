#pragma once

namespace quillet::gui {

// Gives memory the allocator holds but no longer uses back to the system.
void trimMemory();

// Pins the calling thread, and every thread it starts afterwards, to the first processor it may
// run on. False when the system refused; the program runs on regardless.
bool pinToFirstProcessor();

}  // namespace quillet::gui
