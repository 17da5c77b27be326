// The texts of the STATUS panel: each turns a parameter value (nominally
// 0..1) into the display's text. The buffer holds at least 256 bytes.
#pragma once

void formatFilterMode(float value, char* text);
void formatMixRatio(float value, char* text);
void formatMilliseconds(float value, char* text);
void formatFactor(float value, char* text);
void formatPercent(float value, char* text);
