#pragma once

// What the recording stand-in for Quillet keeps of the last calls of its two
// entries (RecordingQuillet.cpp); the test reads it through brivaneLastTmoCall.

#include "TMOParamBlock.h"

#include <stdint.h>

struct RecordedTmoCall {
    int calls = 0;
    TMOParamBlock block{}; // as handed to XDll
    bool progress = false;
    float firstLuminance = 0.0f; // luminance[0] and luminance[W x H - 1] at the call
    float lastLuminance = 0.0f;

    int guessCalls = 0;
    double guessMidTone = 0.0;
    bool guessKey = false; // a float to write the key into was passed
    float guessKeyBefore = -1.0f; // its value at the call
    float guessMax = 0.0f;
    float guessMin = 0.0f;
    int guessWidth = 0;
    int guessHeight = 0;
    int guessReserved[3] = {-1, -1, -1};
    const float* guessLuminance = nullptr;
};

// brivaneLastTmoCall: the record. brivaneResetTmo(result, offset): forget the
// record; later XDll calls return `result` (a negative one writes and reports
// nothing) and bestGuessOffset returns `offset`.
typedef const RecordedTmoCall* (*LastTmoCallFunc)();
typedef void (*ResetTmoFunc)(int result, float offset);
