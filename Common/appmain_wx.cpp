// Entry point of the program ZorvikE.
#include "Common/zorvik_wx.h"

wxIMPLEMENT_APP(zorvik::CZorvikApp);
