#pragma once
// Control of the stand-in driver library (tests/support/D2xxStandIn.cpp):
// a list of simulated devices, a log of the calls, calls told to fail,
// received bytes injected and sent bytes taken, short reads and writes,
// unplugging, any version.
#include <cstdint>

extern "C" {
void StandInReset();
// Returns the device's index.
int StandInAddDevice(uint32_t aType, uint32_t aId, uint32_t aLocId, const char* aSerial, int aSerialLen,
                     const char* aDesc);
void StandInSetVersion(uint32_t aVersion);
// aStatus 0 clears; the call fails with aStatus until cleared.
void StandInFail(const char* aEntryPoint, uint32_t aStatus);
// Bytes the device received; the event is signalled.
void StandInInject(int aDevice, const void* aData, uint32_t aLen);
// Takes up to aMax sent bytes; the count taken.
uint32_t StandInTakeSent(int aDevice, void* aBuf, uint32_t aMax);
// The device stops answering.
void StandInUnplug(int aDevice);
// Plugged in again (closed).
void StandInReplug(int aDevice);
void StandInSetModemStatus(int aDevice, uint32_t aStatus);
// The calls so far, one name (with a few arguments) a line; aBuf holds
// aSize bytes; the length of the whole log.
uint32_t StandInCallLog(char* aBuf, uint32_t aSize);
void StandInClearLog();
int StandInOpenCount();
// At most aMax bytes per read (0: no limit), to make reads come short.
void StandInShortReads(uint32_t aMax);
// At most aMax bytes taken per write (0: all), reported as taken.
void StandInShortWrites(uint32_t aMax);
}
