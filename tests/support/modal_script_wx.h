// Test support of the window tests: drives the modal dialogs that a start or a command shows,
// one step after the other. Each step waits until the topmost modal dialog is of its kind and
// then acts on it through its controls. The action runs from the event loop, not from the
// script's timer, and button presses are queued, so that a dialog that an action opens runs its
// own modal loop outside the script. A modal dialog that no step expects (or one that waits for
// longer than the patience) is cancelled and noted; by default it also fails the test.
#pragma once

#include "Common/aboutdlg_wx.h"
#include "Common/filedlg_wx.h"
#include "Common/resources_wx.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/generic/filectrlg.h>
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
#include <vector>

namespace zorvik::test {

class ModalScript : public wxEvtHandler {
public:
    // What becomes of a modal dialog that no step expects: cancelled, and a failure of the test
    // (fail) or only noted in `unexpected` (cancel, for questions a test does not care about).
    enum class Unexpected { fail, cancel };

    explicit ModalScript(Unexpected unexpectedDialogs = Unexpected::fail, int patienceMs = 10000)
        : m_policy(unexpectedDialogs), m_patience(patienceMs / kTickMs) {
        m_timer.SetOwner(this);
        Bind(wxEVT_TIMER, &ModalScript::OnTimer, this);
        m_timer.Start(kTickMs);
    }
    ~ModalScript() override { m_timer.Stop(); }

    // A step for the next modal dialog of class D.
    template <class D> ModalScript& On(std::function<void(D&)> act) {
        m_steps.push_back({typeid(D).name(),
                           [](wxDialog& d) { return dynamic_cast<D*>(&d) != nullptr; },
                           [act](wxDialog& d) { act(dynamic_cast<D&>(d)); }});
        return *this;
    }
    // A step for the next modal dialog of any kind: ACT returns the id to end it with, or -1
    // when it has ended the dialog itself (or leaves it open).
    ModalScript& OnAny(std::function<int(wxDialog&)> act) {
        m_steps.push_back({"any dialog", [](wxDialog&) { return true; },
                           [this, act](wxDialog& d) {
                               const int id = act(d);
                               if (id >= 0)
                                   End(d, id);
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
    // A message box of any text: the text is noted in `messages`, the box answered with ANSWER.
    ModalScript& OnMessage(int answer) {
        return On<wxGenericMessageDialog>([this, answer](wxGenericMessageDialog& box) {
            messages.push_back(box.GetMessage());
            End(box, answer);
        });
    }

    // Every step has run, and its last press or end has been delivered.
    bool Done() const { return m_steps.empty() && m_busy == 0; }

    std::vector<wxString> messages;   // the texts of the boxes answered by OnMessage
    std::vector<wxString> shown;      // the names of the dialogs the steps acted on, in order
    std::vector<wxString> unexpected; // the titles of the dialogs no step expected

    // Presses button ID of DIALOG once the script's step has returned.
    void Click(wxDialog& dialog, int id) {
        wxWindow* button = dialog.FindWindow(id);
        ASSERT_NE(button, nullptr) << "no button " << id;
        EXPECT_TRUE(button->IsEnabled()) << "button " << id << " is disabled";
        ++m_busy;
        wxWeakRef<wxWindow> target(button);
        wxTheApp->CallAfter([this, target, id] {
            --m_busy;
            if (!target)
                return;
            wxCommandEvent press(wxEVT_BUTTON, id);
            press.SetEventObject(target.get());
            target->ProcessWindowEvent(press);
        });
    }
    // Ends DIALOG with RESULT once the script's step has returned.
    void End(wxDialog& dialog, int result) {
        ++m_busy;
        wxWeakRef<wxDialog> target(&dialog);
        wxTheApp->CallAfter([this, target, result] {
            --m_busy;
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

    // The innermost modal dialog (the start-up screen aside), null when none is open.
    static wxDialog* TopModal() {
        wxDialog* top = nullptr;
        for (wxWindow* w : wxTopLevelWindows) {
            auto* d = dynamic_cast<wxDialog*>(w);
            if (d && d->IsModal() && !dynamic_cast<CSplashDlg*>(d))
                top = d;
        }
        return top;
    }

private:
    static constexpr int kTickMs = 15;

    struct Step {
        const char* kind;
        std::function<bool(wxDialog&)> matches;
        std::function<void(wxDialog&)> act;
    };

    void OnTimer(wxTimerEvent&) {
        if (m_busy)
            return;
        wxDialog* top = TopModal();
        if (!top) {
            m_waited = 0;
            return;
        }
        if (!m_steps.empty() && m_steps.front().matches(*top)) {
            auto act = std::move(m_steps.front().act);
            m_steps.pop_front();
            m_waited = 0;
            shown.push_back(top->GetName());
            // From the event loop, so that the action may open a dialog of its own.
            ++m_busy;
            wxWeakRef<wxDialog> target(top);
            wxTheApp->CallAfter([this, target, act] {
                --m_busy;
                if (target)
                    act(*target);
            });
            return;
        }
        // The dialog of the last step may still be closing; anything else is unexpected.
        if (++m_waited > m_patience) {
            unexpected.push_back(top->GetTitle());
            if (m_policy == Unexpected::fail)
                ADD_FAILURE() << "unexpected modal dialog \"" << top->GetTitle() << "\" ("
                              << typeid(*top).name() << ") while waiting for "
                              << (m_steps.empty() ? "nothing" : m_steps.front().kind);
            m_waited = 0;
            End(*top, wxID_CANCEL);
        }
    }

    Unexpected m_policy;
    int m_patience;
    wxTimer m_timer;
    std::deque<Step> m_steps;
    int m_busy = 0;
    int m_waited = 0;
};

// Presses button ID of DIALOG at once, as a click does.
inline void PressButton(wxWindow& dialog, int id) {
    wxWindow* button = dialog.FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// The file name box of a file dialog.
inline wxTextCtrl* FileNameBox(CFileDlg& dlg) {
    for (wxWindow* child : dlg.FileCtrl()->GetChildren()) {
        if (auto* text = dynamic_cast<wxTextCtrl*>(child))
            return text;
    }
    return nullptr;
}

// A step for a file dialog: types PATH into its name box (noting the name it showed first in
// *INITIAL) and presses OK.
inline std::function<void(CFileDlg&)> ChooseFile(const std::string& path,
                                                 wxString* initial = nullptr) {
    return [path, initial](CFileDlg& dlg) {
        wxTextCtrl* box = FileNameBox(dlg);
        ASSERT_NE(box, nullptr);
        if (initial)
            *initial = box->GetValue();
        box->SetValue(WxPath(path));
        PressButton(dlg, wxID_OK);
    };
}

} // namespace zorvik::test
