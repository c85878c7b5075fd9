#pragma once

// The signing keys of the updater's tests: one pair that signs what the
// tests publish and one stranger's pair whose signatures must be refused.
// Made once per test program (generating a pair is not free).

#include "UpdateSigner.h"

namespace PatchTestKeys {

inline const PatchMaker::KeyPair& maker()
{
    static const PatchMaker::KeyPair keys = PatchMaker::generateKeyPair();
    return keys;
}

inline const PatchMaker::KeyPair& stranger()
{
    static const PatchMaker::KeyPair keys = PatchMaker::generateKeyPair();
    return keys;
}

} // namespace PatchTestKeys
