// The program's process-wide objects: the one recognition engine, the
// settings store and the names of the frame sources.
#pragma once

#include <wx/string.h>

#include "QVEngine.h"

class wxConfigBase;

// The program's only engine: created at start-up, freed at exit; the first
// argument of every engine call of the program.
extern HEngine g_hEngine;

// The settings store of the application "QVSample"; null until OpenConfig.
extern wxConfigBase* g_config;

// Opens the settings store (at start-up, never during static initialisation).
void OpenConfig();
// Writes the store's file and closes it; g_config is null afterwards.
void CloseConfig();

// The frame-source choices; the position is the source kind.
enum SourceKind { kSourceImageFile = 0, kSourceDirectory = 1, kSourceVideoFile = 2, kSourceCamera = 3 };
extern const wxString g_sourceNames[4];
