// A library that loads but has none of the entries the pipeline nodes look
// up ("XDll", "bestGuessOffset", "LDRTMO", "writeEXR"): tests point a node's
// outside library at it (AlgorithmLibraries::setName) to see the node report
// a missing entry.

extern "C" __attribute__((visibility("default"))) int brivaneTestNoEntries()
{
    return 1;
}
