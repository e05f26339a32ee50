/*
 * Keeps each message twice: as text for Message() and as UTF-8 bytes for what().
 */
#include "core/Exceptions.h"

Exception::Exception(const QString& aMessage) { SetMessage(aMessage); }

Exception::~Exception() = default;

void Exception::SetMessage(const QString& aMessage)
{
    fsMessage = aMessage;
    fWhat = aMessage.toUtf8();
}
