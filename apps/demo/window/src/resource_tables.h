// The tables that make up the program's resources, one file each.
#pragma once

#include <span>

#include "demo/resource_ids.h"
#include "mfc/resources.h"

namespace demo {

std::span<const mfc::DialogTemplate> DialogTemplates();
std::span<const mfc::StringEntry> StringTable();
std::span<const mfc::MenuTemplate> Menus();
std::span<const mfc::PictureResource> Icons();
std::span<const mfc::PictureResource> Metafiles();
std::span<const mfc::AnimationResource> Animations();

}  // namespace demo
