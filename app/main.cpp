// Sonaquill: draw a cycle, store harmonic keyframes, play them morphing.
// Takes no command line and always ends with exit code 0.
#include "app/startup.h"

int main() { return runProgram(); }
