// mfc/app.h - the application object and its host. The program defines one
// object of a class derived from CWinApp; RunWinApp starts wxWidgets, whose
// run step calls InitInstance and returns 0, so the program ends when
// InitInstance returns (a dialog program has no main loop of its own).
#pragma once

#include <string>

#include "mfc/types.h"

namespace mfc {

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() { return FALSE; }
    virtual int ExitInstance() { return 0; }
};

// The program's entry: starts the toolkit, runs InitInstance, ExitInstance.
int RunWinApp(int argc, char** argv);

}  // namespace mfc
