// The host's time for one block, as plain values: each field says whether
// the host gave it. The plug-in format's glue fills it; the engine never sees
// a host type.
#pragma once

struct HostTime {
    bool hasTempo = false;
    double tempo = 0.0;  // beats per minute
    bool hasSamplePos = false;
    double samplePos = 0.0;  // of the block's first frame
    bool hasPpqPos = false;
    double ppqPos = 0.0;  // quarter notes
    bool hasTransport = false;
    bool playing = false;
};
