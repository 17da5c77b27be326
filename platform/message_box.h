// The user-facing report of a default bank problem: a modal box with the
// caption "Lumaslice: Load Error", the error icon and an OK button.
#pragma once

inline constexpr char kLoadErrorCaption[] = "Lumaslice: Load Error";

// Shows text and returns when the user has closed the box. Where no box can
// be shown (no display, or LUMASLICE_NO_DIALOGS set) it never blocks.
void showLoadError(const char* text);

// Replaces where load errors go (tests); null restores the platform's own.
using LoadErrorSink = void (*)(const char* text);
void setLoadErrorSink(LoadErrorSink sink) noexcept;

// The platform's own report, behind showLoadError.
void showPlatformLoadError(const char* text);

// True when LUMASLICE_NO_DIALOGS is set to anything but empty or "0": headless
// runs (test suites, render farms) then get no modal box.
bool dialogsDisabled();
