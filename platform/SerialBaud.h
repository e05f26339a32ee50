#pragma once
// Bit rates without a B-constant, through the kernel's termios2 (BOTHER).
// Kept apart because the kernel's termios headers clash with <termios.h>.

// Sets input and output speed of the open tty aFd to aBaudrate; 0 or errno.
int SetCustomBaudrate(int aFd, int aBaudrate);
// The output speed of aFd, or -1 with errno set.
int GetBaudrate(int aFd);
