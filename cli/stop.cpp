// The stop flag (stop.h): one sig_atomic_t, the only type a signal handler
// may write.
#include "cli/stop.h"

#include <signal.h>

namespace {
volatile sig_atomic_t stopFlag = 0;
}

void RequestStop() { stopFlag = 1; }
bool StopRequested() { return stopFlag != 0; }
void ClearStop() { stopFlag = 0; }
