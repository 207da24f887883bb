#include "SlotEngine.h"

SlotEngine::SlotEngine (int) {}

void SlotEngine::reset()
{
    clock = 0;
}
