#include "platform/Keystrokes.h"

// Built without XTest: no desktop gets keys from us.
std::unique_ptr<Keystrokes> Keystrokes::xtest()
{
    return nullptr;
}
