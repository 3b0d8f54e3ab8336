// Test support of the window tests: drives the modal dialogs that a start or a command shows,
// one step after the other. Each step waits until the topmost modal dialog is of its kind and
// then acts on it through its controls; button presses are queued, so that a dialog that a
// press opens runs its own modal loop outside the script. A modal dialog that no step expects
// (or one that waits for more than 10 s) fails the test and is cancelled, so nothing hangs.
#pragma once

#include "Common/aboutdlg_wx.h"
#include "Common/resources_wx.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>
// The generic box needs the declarations of wx/msgdlg.h first.
#include <wx/generic/msgdlgg.h>

#include <dlfcn.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <typeinfo>

namespace zorvik::test {

class ModalScript : public wxEvtHandler {
public:
    ModalScript() {
        m_timer.SetOwner(this);
        Bind(wxEVT_TIMER, &ModalScript::OnTimer, this);
        m_timer.Start(15);
    }
    ~ModalScript() override { m_timer.Stop(); }

    // A step for the next modal dialog of class D.
    template <class D> ModalScript& On(std::function<void(D&)> act) {
        m_steps.push_back({typeid(D).name(), [act](wxDialog& d) {
                               auto* typed = dynamic_cast<D*>(&d);
                               if (typed)
                                   act(*typed);
                               return typed != nullptr;
                           }});
        return *this;
    }
    // A message box: its text must be string TEXTID; it is answered with WXBUTTON.
    ModalScript& Message(uint32_t textId, int wxButton = wxID_OK) {
        return On<wxGenericMessageDialog>([this, textId, wxButton](wxGenericMessageDialog& box) {
            EXPECT_EQ(box.GetMessage(), ResString(textId));
            End(box, wxButton);
        });
    }

    bool Done() const { return m_steps.empty() && !m_busy; }

    // Presses button ID of DIALOG once the script's step has returned.
    void Click(wxDialog& dialog, int id) {
        wxWindow* button = dialog.FindWindow(id);
        ASSERT_NE(button, nullptr) << "no button " << id;
        EXPECT_TRUE(button->IsEnabled()) << "button " << id << " is disabled";
        m_busy = true;
        wxWeakRef<wxWindow> target(button);
        wxTheApp->CallAfter([this, target, id] {
            m_busy = false;
            if (!target)
                return;
            wxCommandEvent press(wxEVT_BUTTON, id);
            press.SetEventObject(target.get());
            target->ProcessWindowEvent(press);
        });
    }
    // Ends DIALOG with RESULT once the script's step has returned.
    void End(wxDialog& dialog, int result) {
        m_busy = true;
        wxWeakRef<wxDialog> target(&dialog);
        wxTheApp->CallAfter([this, target, result] {
            m_busy = false;
            if (target && target->IsModal())
                target->EndModal(result);
        });
    }
    static void Type(wxDialog& dialog, int id, const std::string& cp1252) {
        auto* box = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(id));
        ASSERT_NE(box, nullptr) << "no text box " << id;
        box->SetValue(FromCp1252(cp1252));
    }
    static std::string Text(wxDialog& dialog, int id) {
        auto* box = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(id));
        return box ? ToCp1252(box->GetValue()) : std::string("<no text box>");
    }

    // Whether control ID has the keyboard focus within DIALOG's window, as GTK keeps it for each
    // window. (The X focus itself moves between the test programs that share a display.)
    static bool HasFocusInWindow(wxDialog& dialog, int id) {
        using GetFocus = void* (*)(void*);
        using IsAncestor = int (*)(void*, void*);
        static auto getFocus =
            reinterpret_cast<GetFocus>(dlsym(RTLD_DEFAULT, "gtk_window_get_focus"));
        static auto isAncestor =
            reinterpret_cast<IsAncestor>(dlsym(RTLD_DEFAULT, "gtk_widget_is_ancestor"));
        wxWindow* control = dialog.FindWindow(id);
        if (!getFocus || !isAncestor || !control)
            return false;
        void* focus = getFocus(dialog.GetHandle());
        void* widget = control->GetHandle();
        return focus && (focus == widget || isAncestor(focus, widget));
    }

private:
    struct Step {
        const char* kind;
        std::function<bool(wxDialog&)> act;
    };

    static wxDialog* TopModal() {
        wxDialog* top = nullptr;
        for (wxWindow* w : wxTopLevelWindows) {
            auto* d = dynamic_cast<wxDialog*>(w);
            if (d && d->IsModal() && !dynamic_cast<CSplashDlg*>(d))
                top = d;
        }
        return top;
    }

    void OnTimer(wxTimerEvent&) {
        if (m_busy)
            return;
        wxDialog* top = TopModal();
        if (!top) {
            m_waited = 0;
            return;
        }
        if (!m_steps.empty() && m_steps.front().act(*top)) {
            m_steps.pop_front();
            m_waited = 0;
            return;
        }
        // The dialog of the last step may still be closing; anything else is unexpected.
        if (++m_waited > 650) {
            ADD_FAILURE() << "unexpected modal dialog \"" << top->GetTitle() << "\" ("
                          << typeid(*top).name() << ") while waiting for "
                          << (m_steps.empty() ? "nothing" : m_steps.front().kind);
            m_waited = 0;
            End(*top, wxID_CANCEL);
        }
    }

    wxTimer m_timer;
    std::deque<Step> m_steps;
    bool m_busy = false;
    int m_waited = 0;
};

} // namespace zorvik::test
