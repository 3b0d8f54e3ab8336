// A user interface for tests that records every message box and answers OK.
#pragma once

#include "Common/uiface.h"

#include <mutex>
#include <string>
#include <vector>

namespace zorvik::test {

// The object installs itself for its own lifetime: the constructor makes it the interface, and the
// destructor sets none instead of restoring an earlier one, so two objects must not overlap.
class RecordingInterface : public CUserInterface {
public:
    struct Box {
        std::string caption, text;
        unsigned style;
    };

    RecordingInterface() { SetUserInterface(this); }
    ~RecordingInterface() override { SetUserInterface(nullptr); }

    int MessageBox(const std::string& caption, const std::string& text, unsigned style) override {
        std::lock_guard<std::mutex> g(m_lock);
        m_boxes.push_back({caption, text, style});
        return IDOK;
    }
    // Returns a copy made under the lock, so a test can walk through it while another thread adds
    // boxes.
    std::vector<Box> Boxes() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_boxes;
    }

private:
    std::mutex m_lock;
    std::vector<Box> m_boxes;
};

} // namespace zorvik::test
