// The program's entry point.
#include "QVSampleApp.hpp"

wxIMPLEMENT_APP(QVSampleApp);
