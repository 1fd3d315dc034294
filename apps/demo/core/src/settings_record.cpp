#include "demo/settings_record.h"

namespace demo {

SettingsRecord DefaultSettings()
{
    SettingsRecord settings;
    settings.settingsLock = win32::CreateEventW(true, true);
    return settings;
}

}  // namespace demo
