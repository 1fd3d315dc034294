#include "class_registry.h"

IBCommonObj* CreateCapturer2()
{
    return nullptr;
}
