// The built-in demo loop: drums (kick, snare, hats) over a held chord, made in
// code so that a render needs no input file.
#pragma once

#include "tools/lumaslice/audio_file.h"

// Mono, `bars` bars of `beatsPerBar` quarter notes at `tempo` beats per minute.
AudioBuffer makeDemoLoop(double sampleRate, double tempo, int bars, int beatsPerBar);
