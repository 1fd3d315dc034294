// QuorvaneDemoLite: the wizard.
//   QuorvaneDemoLite               the wizard
//   QuorvaneDemoLite --about       the About box alone
//   QuorvaneDemoLite --template N  dialog template N laid out with its controls
#include <cstdlib>
#include <cstring>

#include "demo/about_dlg.h"
#include "demo/resource_ids.h"
#include "demo/demo_app.h"
#include "mfc/app.h"
#include "template_preview.h"

namespace demo {

class ProgramApp : public CQuorvaneDemoLiteApp {
public:
    ProgramApp(int argc, char** argv) : argc(argc), argv(argv) {}

    BOOL InitInstance() override
    {
        mfc::SetResources(DemoResources());
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--about") == 0) {
                AboutDlg about;
                about.CollectVersionInfo();
                about.DoModal();
                return FALSE;
            }
            if (std::strcmp(argv[i], "--template") == 0 && i + 1 < argc) {
                TemplatePreview preview(static_cast<mfc::UINT>(std::atoi(argv[i + 1])));
                preview.DoModal();
                return FALSE;
            }
        }
        return CQuorvaneDemoLiteApp::InitInstance();
    }

private:
    int argc;
    char** argv;
};

}  // namespace demo

int main(int argc, char** argv)
{
    demo::ProgramApp theApp(argc, argv);
    return mfc::RunWinApp(argc, argv);
}
