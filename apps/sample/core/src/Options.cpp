/*
 * Reads, writes and resets the drawing colours, thresholds, generalization switches and engine
 * parameters kept in the settings store. The globals here are the live values. ReadConfig fills
 * them and the engine from g_config, WriteConfig stores them along with the engine's current
 * parameters, and Reset restores defaults without touching the store. The engine settings table
 * drives all three, one parameter per row. Each read is checked, and a missing or unusable value
 * gives the default.
 */
#include "Options.h"

#include <limits>

#include <wx/arrstr.h>
#include <wx/confbase.h>

#include "CheckResult.h"
#include "Globals.h"

const ShapeColor g_defaultActiveShapeColor{0, 255, 0};
const ShapeColor g_defaultInactiveShapeColor{255, 255, 0};
ShapeColor g_activeShapeColor = g_defaultActiveShapeColor;
ShapeColor g_inactiveShapeColor = g_defaultInactiveShapeColor;
int32_t g_matchingThreshold = kDefaultThreshold;
bool g_useGeneralization = false;
bool g_autoGenThreshold = true;
int32_t g_generalizationThreshold = kDefaultThreshold;

// Each row holds the engine parameter, its store key, its default and whether it is a 0/1 flag.
const EngineSetting kEngineSettings[5] = {
    {QV_ENHANCE_MASK, "EnhanceMask", 0, true},
    {QV_USE_TRACKING, "UseTracking", 0, true},
    {QV_REC_SPEED, "RecSpeed", qvrsHigh, false},
    {QV_REC_TRANSFORM_TYPE, "TransformType", qvttAuto, false},
    {QV_LRN_MODE, "LrnMode", qvlmLowProfile, false},
};

namespace {

// The named colours of the store's texts that these settings can meet; any
// other colour is stored in the CSS form.
struct NamedColor {
    const char* name;
    ShapeColor color;
};
constexpr NamedColor kNamedColors[] = {
    {"black", {0, 0, 0}},       {"white", {255, 255, 255}}, {"red", {255, 0, 0}},
    {"green", {0, 255, 0}},     {"blue", {0, 0, 255}},      {"yellow", {255, 255, 0}},
    {"cyan", {0, 255, 255}},    {"magenta", {255, 0, 255}},
};

// Accepts a whole number from 0 to 255 with spaces around it: " 128 " gives 128, while "256" or
// "12.5" is refused.
bool ParseComponent(const wxString& text, unsigned char* value)
{
    long number = 0;
    if (!text.Strip(wxString::both).ToLong(&number) || number < 0 || number > 255)
        return false;
    *value = static_cast<unsigned char>(number);
    return true;
}

void ReadColor(const char* key, const ShapeColor& fallback, ShapeColor* color)
{
    wxString text;
    if (g_config->Read(key, &text))
        ColorFromString(text, color);  // unreadable text: the colour stays
    else
        *color = fallback;
}

// The values a stored number may take. The engine's choices take any number
// here: the engine refuses what it does not offer, and that is reported.
struct Range {
    int32_t lowest;
    int32_t highest;
};
constexpr Range kFlagRange{0, 1};
constexpr Range kThresholdRange{0, kMaxThreshold};
constexpr Range kAnyNumber{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};

// A stored number outside its setting's range counts as a missing key, as
// text that is no number does: the setting takes its default, never a number
// cut to 32 bits nor one that the Options dialog cannot show. The text is
// read as text, so the toolkit never judges (and never warns about) it.
int32_t ReadNumber(const char* key, int32_t fallback, Range range)
{
    wxString text;
    if (!g_config->Read(key, &text))
        return fallback;
    long long value = 0;
    // Trim removes trailing spaces. A stored "2" for a flag, or "5000000000" for any number, is
    // past its range and gives the fallback.
    if (!text.Trim().ToLongLong(&value) || value < range.lowest || value > range.highest)
        return fallback;
    return static_cast<int32_t>(value);
}

// Every engine setting to its value from valueOf, in the table's order.
template <class ValueOf>
void ApplyEngineSettings(const char* function, ValueOf valueOf)
{
    // A parameter the engine refuses is reported, and the others are still set.
    for (const EngineSetting& setting : kEngineSettings) {
        const int value = valueOf(setting);
        QV_CHECK_RESULT(function, QVEngineSetParameter(g_hEngine, setting.id, &value));
    }
}

}  // namespace

wxString ColorToString(const ShapeColor& color)
{
    // A named match wins, so pure green is stored as "green" and yellow as "yellow". Other colours
    // are written as, for example, "rgb(10, 20, 30)".
    for (const NamedColor& named : kNamedColors)
        if (named.color == color)
            return named.name;
    return wxString::Format("rgb(%d, %d, %d)", color.red, color.green, color.blue);
}

bool ColorFromString(const wxString& text, ShapeColor* color)
{
    const wxString trimmed = wxString(text).Strip(wxString::both);
    // Names match regardless of case. On any failure the colour is left as it was.
    for (const NamedColor& named : kNamedColors)
        if (trimmed.CmpNoCase(named.name) == 0) {
            *color = named.color;
            return true;
        }
    ShapeColor parsed;
    if (trimmed.StartsWith("#") && trimmed.length() == 7) {
        unsigned long rgb = 0;
        // Every one of the six characters must be a hex digit; "#1a2b3c" gives red 26, green 43
        // and blue 60.
        if (!trimmed.Mid(1).ToULong(&rgb, 16) || trimmed.Mid(1).find_first_not_of("0123456789abcdefABCDEF") != wxString::npos)
            return false;
        parsed = {static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>(rgb >> 8),
                  static_cast<unsigned char>(rgb)};
        *color = parsed;
        return true;
    }
    wxString inner;
    const wxString lower = trimmed.Lower();
    // Matching the lowered text accepts "RGB(" as well; StartsWith leaves the text after the
    // opening bracket in inner.
    if (lower.StartsWith("rgb(", &inner) || lower.StartsWith("rgba(", &inner)) {
        if (!inner.EndsWith(")", &inner))
            return false;
        const wxArrayString parts = wxSplit(inner, ',', '\0');
        const bool withAlpha = lower.StartsWith("rgba(");
        // rgba needs four parts, but the fourth (the alpha) is not read: "rgba(1, 2, 3, 0.5)"
        // gives red 1, green 2, blue 3.
        if (parts.size() != (withAlpha ? 4u : 3u))
            return false;
        if (!ParseComponent(parts[0], &parsed.red) || !ParseComponent(parts[1], &parsed.green) ||
            !ParseComponent(parts[2], &parsed.blue))
            return false;
        *color = parsed;
        return true;
    }
    return false;
}

bool ReadStoredFlag(const char* key, bool fallback)
{
    // Only 0 and 1 are valid stored flags; any other number gives the fallback.
    return ReadNumber(key, fallback ? 1 : 0, kFlagRange) != 0;
}

void OptionsConfig::ReadConfig()
{
    // Without an open store, the settings keep their current values.
    if (g_config == nullptr)
        return;
    ReadColor("ActiveShapeColor", g_defaultActiveShapeColor, &g_activeShapeColor);
    ReadColor("InactiveShapeColor", g_defaultInactiveShapeColor, &g_inactiveShapeColor);
    g_matchingThreshold = ReadNumber("MatchingThreshold", kDefaultThreshold, kThresholdRange);
    g_useGeneralization = ReadStoredFlag("UseGeneralization", false);
    g_autoGenThreshold = ReadStoredFlag("AutoGenThreshold", true);
    g_generalizationThreshold = ReadNumber("GeneralizationThreshold", kDefaultThreshold, kThresholdRange);
    // Flag parameters must be 0 or 1; other parameters take any 32-bit number, which the engine
    // may refuse.
    ApplyEngineSettings("OptionsDlg::ReadConfig",
                        [](const EngineSetting& s) {
                            return ReadNumber(s.key, s.defaultValue, s.isFlag ? kFlagRange : kAnyNumber);
                        });
}

void OptionsConfig::WriteConfig()
{
    if (g_config == nullptr)
        return;
    g_config->Write("ActiveShapeColor", ColorToString(g_activeShapeColor));
    g_config->Write("InactiveShapeColor", ColorToString(g_inactiveShapeColor));
    g_config->Write("MatchingThreshold", static_cast<long>(g_matchingThreshold));
    g_config->Write("UseGeneralization", g_useGeneralization);
    g_config->Write("AutoGenThreshold", g_autoGenThreshold);
    g_config->Write("GeneralizationThreshold", static_cast<long>(g_generalizationThreshold));
    for (const EngineSetting& setting : kEngineSettings) {
        int value = 0;
        // Engine values are read back so the store holds what the engine actually uses.
        const TxResultCode result = QVEngineGetParameter(g_hEngine, setting.id, &value);
        QV_CHECK_RESULT("OptionsDlg::WriteConfig", result);
        if (result < 0)
            continue;  // nothing was read: keep what the store holds
        // Flags are written as 0 or 1 so that ReadConfig accepts them.
        g_config->Write(setting.key, static_cast<long>(setting.isFlag ? (value != 0 ? 1 : 0) : value));
    }
    g_config->Flush();
}

void OptionsConfig::Reset()
{
    g_activeShapeColor = g_defaultActiveShapeColor;
    g_inactiveShapeColor = g_defaultInactiveShapeColor;
    g_matchingThreshold = kDefaultThreshold;
    g_generalizationThreshold = kDefaultThreshold;
    g_useGeneralization = false;
    g_autoGenThreshold = true;
    // Only the live values and the engine change; the store keeps its values until WriteConfig
    // runs.
    ApplyEngineSettings("OptionsDlg::OnReset", [](const EngineSetting& s) { return s.defaultValue; });
}
