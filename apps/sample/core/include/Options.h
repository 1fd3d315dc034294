// The program's settings: shape colours, thresholds and generalisation, held
// in globals, and five engine parameters held by the engine itself; moved
// between the program and the settings store at start-up and close.
#pragma once

#include <cstdint>

#include <wx/string.h>

// An opaque RGB colour. The window layer turns it into its drawing colour.
struct ShapeColor {
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    friend bool operator==(const ShapeColor&, const ShapeColor&) = default;
};

// The colour as stored: its lower-case name when it has one ("green"), else
// "rgb(r, g, b)".
wxString ColorToString(const ShapeColor& color);
// Reads a name ("green", "YELLOW"), "rgb(r, g, b)" or "#rrggbb"; false (and
// *color unchanged) for any other text.
bool ColorFromString(const wxString& text, ShapeColor* color);

extern const ShapeColor g_defaultActiveShapeColor;    // green (0, 255, 0)
extern const ShapeColor g_defaultInactiveShapeColor;  // yellow (255, 255, 0)
extern ShapeColor g_activeShapeColor;
extern ShapeColor g_inactiveShapeColor;
extern int32_t g_matchingThreshold;        // 40000
extern bool g_useGeneralization;           // false
extern bool g_autoGenThreshold;            // true
extern int32_t g_generalizationThreshold;  // 40000

constexpr int32_t kDefaultThreshold = 40000;
constexpr int32_t kMaxThreshold = 500000;

// One engine parameter kept in the settings store.
struct EngineSetting {
    int id;              // engine parameter id
    const char* key;     // settings key
    int32_t defaultValue;
    bool isFlag;         // stored as 0 or 1
};

// In the order in which they are applied: EnhanceMask, UseTracking,
// RecSpeed, TransformType, LrnMode.
extern const EngineSetting kEngineSettings[5];

// A flag of g_config: 0 or 1. Any other stored value, like a missing key,
// gives fallback, as every stored setting out of its range gives its default.
bool ReadStoredFlag(const char* key, bool fallback);

class OptionsConfig {
public:
    // Settings from g_config into the globals, and the engine parameters from
    // g_config into g_hEngine (results to CheckResult as "OptionsDlg::ReadConfig").
    static void ReadConfig();
    // The globals and the engine's current parameters into g_config, then the
    // store is written to its file.
    static void WriteConfig();
    // Every setting back to its default, the engine's too, at once
    // (results to CheckResult as "OptionsDlg::OnReset").
    static void Reset();
};
