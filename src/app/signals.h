// Termination signals end velk like a lost connection: terminal restored,
// news.grp written.
#pragma once

// Call first in main, before any other thread exists.
void handleTerminationSignals();

// While another program has the terminal, the interrupt and quit keys are
// meant for it: velk lets SIGINT and SIGQUIT pass instead of ending.
void passInterrupts(bool pass);
