// Ctrl-C and SIGTERM (POSIX) or the console's Ctrl events (Windows): the
// first asks the run to stop (the run loop reads the flag, releases the
// ports and keeps the resume points); a second ends the program at once
// with exit code 130.
//
// Threads: the handlers run on a signal (POSIX) or on a thread the system
// starts (Windows); they only set the flag. Any thread may read it.
#pragma once

void InstallInterruptHandlers();

bool InterruptRequested();

// Forgets an interruption (tests, or a program that carries on).
void ClearInterrupt();
