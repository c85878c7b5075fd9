#pragma once

// Everything in the engine is hidden unless marked: exported classes and
// functions carry VESK_EXPORT, which is the library's whole interface.
#if defined(_WIN32)
#  if defined(VESK_BUILDING_LIBRARY)
#    define VESK_EXPORT __declspec(dllexport)
#  else
#    define VESK_EXPORT __declspec(dllimport)
#  endif
#else
#  define VESK_EXPORT __attribute__((visibility("default")))
#endif
