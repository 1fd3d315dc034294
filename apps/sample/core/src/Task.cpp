#include "Task.h"

bool Task::OnKeyDown(int)
{
    return false;
}

bool Task::OnClose(wxWindow*, bool)
{
    return true;
}

void Task::MarkInvalid() {}

void Task::Reload() {}
