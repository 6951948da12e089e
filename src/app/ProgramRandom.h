#pragma once
#include <QRandomGenerator>

// The program's random numbers (the random order of the lists), seeded from the clock at
// start-up. UI thread only.
QRandomGenerator& ProgramRandom();
