// QuorvaneDemoLite: the wizard.
#include "demo/demo_app.h"
#include "mfc/app.h"

int main(int argc, char** argv)
{
    // Constructed before RunWinApp and destroyed only after it returns.
    demo::CQuorvaneDemoLiteApp theApp;
    return mfc::RunWinApp(argc, argv);
}
