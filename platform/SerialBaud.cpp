#include "platform/SerialBaud.h"

// Only the kernel's definitions here: <termios.h> and <sys/ioctl.h> would
// redefine struct termios and its flags.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <cerrno>

extern "C" int ioctl(int aFd, unsigned long aRequest, ...);

int SetCustomBaudrate(int aFd, int aBaudrate)
{
    struct termios2 tio {};
    if (ioctl(aFd, TCGETS2, &tio) != 0)
        return errno;
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = speed_t(aBaudrate);
    tio.c_ospeed = speed_t(aBaudrate);
    if (ioctl(aFd, TCSETS2, &tio) != 0)
        return errno;
    return 0;
}

int GetBaudrate(int aFd)
{
    struct termios2 tio {};
    if (ioctl(aFd, TCGETS2, &tio) != 0)
        return -1;
    return int(tio.c_ospeed);
}
