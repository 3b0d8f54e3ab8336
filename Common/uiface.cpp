#include "Common/uiface.h"

#include "Common/langres.h"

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

// The document framework's host in the program: its file failures go to the installed user
// interface, its strings come from the language file. It is installed before main runs, so it
// serves wherever the core is linked.
class CCoreFrameworkHost final : public CFrameworkHost {
public:
    void ReportFileFailure(FileFailure what, const std::string& path, int sysError) override {
        UserInterface().ReportFileFailure(what, path, sysError);
    }
    std::string LoadString(uint32_t id) override { return LoadResString(id); }
};

CHeadlessInterface g_headless;
std::atomic<CUserInterface*> g_installed{nullptr};
CCoreFrameworkHost g_frameworkHost;
[[maybe_unused]] const bool g_frameworkHostInstalled = (SetFrameworkHost(&g_frameworkHost), true);

} // namespace

int CUserInterface::MessageBoxById(uint32_t captionId, uint32_t textId, unsigned style) {
    return MessageBox(captionId ? LoadResString(captionId) : std::string(), LoadResString(textId),
                      style);
}

void CUserInterface::ReportFileFailure(FileFailure what, const std::string& path, int sysError) {
    WriteFileFailureLine(what, path, sysError);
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
