// A source of a probe target that links one library and sees no more of the tree than that library shows,
// including the one header the probe names (VD_PROBE_HEADER): it compiles when the library shows the
// header, and fails when not.
#include VD_PROBE_HEADER

int vdLayerProbe() { return 0; }
