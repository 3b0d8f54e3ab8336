// Shared pieces of the document tests: a user interface with scripted answers that records every
// message by its string ids, and a fixture with a logged-in user.
#pragma once

#include "Common/uiface.h"
#include "DocVwIF/briscadoc.h"
#include "DocVwIF/docusers.h"
#include "DocVwIF/lumetradoc.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace zorvik::test {

class CScriptedUi : public CUserInterface {
public:
    std::vector<std::pair<uint32_t, uint32_t>> messages; // caption id, text id
    std::deque<int> messageAnswers;                      // answers to questions, in order
    std::deque<std::string> passwords;                   // answers to the password query
    int passwordQueries = 0;
    std::deque<int> mergeAnswers; // answers of the compare dialog; skip when none is left
    // The compare dialog of this step (1-based) is cancelled by a request to end the program.
    size_t endAtStep = 0;
    bool endRequested = false;
    struct Step {
        bool target, source;
        uint32_t mask;
    };
    std::vector<Step> steps;
    int fileFailures = 0;
    std::vector<bool> transfers; // one per transfer run: the write flag
    int transferResult = 0;

    int MessageBox(const std::string&, const std::string&, unsigned style) override {
        return DefaultMessageBoxAnswer(style);
    }
    int MessageBoxById(uint32_t caption, uint32_t text, unsigned style) override {
        messages.emplace_back(caption, text);
        if ((style & MB_TYPEMASK) != MB_OK && !messageAnswers.empty()) {
            int a = messageAnswers.front();
            messageAnswers.pop_front();
            return a;
        }
        return DefaultMessageBoxAnswer(style);
    }
    void ReportFileFailure(FileFailure, const std::string&, int) override { ++fileFailures; }
    bool AskPassword(const std::string&, std::string& password) override {
        ++passwordQueries;
        if (passwords.empty())
            return false;
        password = passwords.front();
        passwords.pop_front();
        return true;
    }
    int AskMergeStep(const CPBEntry* t, const CPBEntry* s, uint32_t mask) override {
        steps.push_back({t != nullptr, s != nullptr, mask});
        if (steps.size() == endAtStep) {
            endRequested = true;
            return kMergeCancel;
        }
        if (mergeAnswers.empty())
            return kMergeSkip;
        int a = mergeAnswers.front();
        mergeAnswers.pop_front();
        return a;
    }
    bool EndRequested() const override { return endRequested; }
    int RunTransfer(CDocument&, bool write) override {
        transfers.push_back(write);
        return transferResult;
    }
    bool Shown(uint32_t text) const {
        for (auto& m : messages)
            if (m.second == text)
                return true;
        return false;
    }
};

// A fixture with the scripted interface installed and the user "anna" logged in.
class DocTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetUserInterface(&ui);
        SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        LoadUserList();
        if (LoginUser("anna", "secret") < 0) {
            ASSERT_TRUE(AddNewUser("anna", "secret"));
        }
        dir = MakeTempDir("doc");
    }
    void TearDown() override {
        LogoutUser();
        SetUserInterface(nullptr);
    }
    template <class Doc> std::unique_ptr<Doc> NewDoc() {
        auto d = std::make_unique<Doc>();
        EXPECT_TRUE(d->OnNewDocument());
        return d;
    }
    template <class Doc> std::unique_ptr<Doc> Open(const std::string& path) {
        auto d = std::make_unique<Doc>();
        if (!d->OnOpenDocument(path))
            return nullptr;
        d->SetPathName(path);
        return d;
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }

    CScriptedUi ui;
    std::string dir;
};

// Adds a Lumetra entry from PC text.
inline int AddLumetra(CZorvikDoc& doc, const std::string& name, const std::string& number = "",
                      bool sorted = false) {
    auto e = std::make_unique<CLumetraEntry>();
    e->SetName(name);
    e->SetNumber(0, number);
    return doc.AddEntry(std::move(e), 1, sorted);
}

inline int AddBrisca(CZorvikDoc& doc, const std::string& name, const std::string& number = "",
                     bool sorted = false) {
    auto e = std::make_unique<CBriscaEntry>();
    e->SetName(name);
    e->SetNumber(number);
    return doc.AddEntry(std::move(e), 1, sorted);
}

inline std::vector<std::string> Names(const CZorvikDoc& doc) {
    std::vector<std::string> out;
    for (int i = 0; i < doc.GetEntryCount(); ++i)
        out.push_back(doc.GetEntry(i)->GetField(0));
    return out;
}

} // namespace zorvik::test
