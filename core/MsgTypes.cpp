/*
 * Compile-time checks of TMsgId's size and byte order.
 */
#include "core/MsgTypes.h"

static_assert(sizeof(TMsgId) == 4);
static_assert(TMsgId::Make(5, 0x12, 0x34, 0x56).Value == 0x05123456);
static_assert(TMsgId(0x05123456).UnitNo() == 0x12 && TMsgId(0x05123456).MethodeNo() == 0x34);
