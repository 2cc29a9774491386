// A source of the layer its probe target names, including the one header the probe names
// (VD_PROBE_HEADER): it compiles when that layer's target may see the header, and fails when not.
#include VD_PROBE_HEADER

int vdLayerProbe() { return 0; }
