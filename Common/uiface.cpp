#include "Common/uiface.h"

#include <atomic>
#include <cstdio>

namespace zorvik {

namespace {

class CHeadlessInterface final : public CUserInterface {
public:
    int MessageBox(const std::string& caption, const std::string& text, unsigned style) override {
        std::fprintf(stderr, "%s: %s\n", caption.empty() ? "ZorvikE" : caption.c_str(),
                     text.c_str());
        return DefaultMessageBoxAnswer(style);
    }
};

CHeadlessInterface g_headless;
std::atomic<CUserInterface*> g_installed{nullptr};

} // namespace

int DefaultMessageBoxAnswer(unsigned style) {
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
        return IDCANCEL;
    case MB_YESNO:
        return IDNO;
    default:
        return IDOK;
    }
}

CUserInterface& UserInterface() {
    CUserInterface* p = g_installed.load(std::memory_order_acquire);
    return p ? *p : g_headless;
}

void SetUserInterface(CUserInterface* iface) { g_installed.store(iface, std::memory_order_release); }

} // namespace zorvik
