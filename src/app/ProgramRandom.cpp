/*
 * Hands out one generator, created on first call and shared by every caller.
 */
#include "ProgramRandom.h"

QRandomGenerator& ProgramRandom()
{
    static QRandomGenerator rng;
    return rng;
}
