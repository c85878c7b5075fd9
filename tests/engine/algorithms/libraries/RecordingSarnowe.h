#pragma once

// What the recording stand-in for Sarnowe keeps of the last LDRTMO call
// (RecordingSarnowe.cpp); the test reads it through brivaneLastLdrCall.

#include <stdint.h>

struct RecordedLdrCall {
    int calls = 0;
    uint8_t* dst = nullptr;
    const uint8_t* src = nullptr;
    int rowSkip = 0;
    int width = 0;
    int height = 0;
    double strength = 0.0;
    int channels = 0;
    int dither = 0;
    int keepColour = 0;
    bool progress = false;
};

// brivaneLastLdrCall: the record. brivaneResetLdr(result): forget the record;
// later calls return `result` (a negative one writes and reports nothing).
typedef const RecordedLdrCall* (*LastLdrCallFunc)();
typedef void (*ResetLdrFunc)(int result);
