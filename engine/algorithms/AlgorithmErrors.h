#pragma once

// How a pipeline node reports a failure of its work. One convention for every
// node of the engine:
//
// - a node clears last_error_code and last_error_msg when its processing
//   starts (after the enable check), so both describe its last run;
// - every failure sets a negative code from the list below, together with
//   its message, and logs the message at level 1 (routine) on channel 0;
// - the base work chain hands a failure on to the object that started the
//   chain (CBaseObject::work), so a host reads the first node of a chain.
//
// A host tests `getLastError(&message) < 0`; 0 means success. The codes are
// part of the engine's interface: the program's workers and the batch worker
// decide on them.

namespace Vesk {

enum EAlgorithmError : int {
    AE_NONE = 0,
    // A needed picture is missing (the "none image source" texts).
    AE_MISSING_IMAGE = -1,
    // A picture the node cannot use: depth, channels, planar or not, several
    // pictures where one is needed, size.
    AE_UNUSABLE_IMAGE = -2,
    // A bad value: not finite, out of range, an empty region, a bad curve
    // list, an unknown type.
    AE_BAD_VALUE = -3,
    // An outside library or one of its entries is missing.
    AE_MISSING_LIBRARY = -4,
    // The operation itself failed (merge module, operator, enhancement,
    // estimate).
    AE_OPERATION_FAILED = -5,
    // A file was not written.
    AE_NOT_WRITTEN = -6,
    // Memory ran out.
    AE_OUT_OF_MEMORY = -7
};

} // namespace Vesk
