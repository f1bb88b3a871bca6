// Termination signals end velk like a lost connection: terminal restored,
// news.grp written.
#pragma once

// Call first in main, before any other thread exists.
void handleTerminationSignals();
