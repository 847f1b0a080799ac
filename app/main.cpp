// Sonaquill: draw a cycle, store harmonic keyframes, play them morphing.
// `sonaquill FILE` opens the instrument file FILE once the window shows.
// Always ends with exit code 0.
#include "app/startup.h"

int main(int argc, char** argv) { return runProgram(argc > 1 ? argv[1] : nullptr); }
