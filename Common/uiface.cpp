#include "Common/uiface.h"

#include "Common/langres.h"

#include <atomic>
#include <cstdio>
#include <cstring>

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

int CUserInterface::MessageBoxById(uint32_t captionId, uint32_t textId, unsigned style) {
    return MessageBox(captionId ? LoadResString(captionId) : std::string(), LoadResString(textId),
                      style);
}

void CUserInterface::ReportFileFailure(FileFailure what, const std::string& path, int sysError) {
    const char* verb = what == FileFailure::save   ? "save"
                       : what == FileFailure::open ? "open"
                                                   : "read";
    if (sysError)
        std::fprintf(stderr, "ZorvikE: cannot %s %s: %s\n", verb, path.c_str(),
                     std::strerror(sysError));
    else
        std::fprintf(stderr, "ZorvikE: cannot %s %s\n", verb, path.c_str());
}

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

void SetUserInterface(CUserInterface* iface) {
    g_installed.store(iface, std::memory_order_release);
}

} // namespace zorvik
