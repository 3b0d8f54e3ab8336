/*
 * Runs the window-free steps at both ends of the program. BeginStartUp fills the caller's state
 * and stops at the first step that fails; the log is opened with its start marks before anything
 * that can fail. FinishExit writes the end mark after the settings are torn down.
 */
#include "Common/startup.h"

#include "Common/errlog.h"
#include "Common/langres.h"
#include "Common/settings.h"
#include "Common/uiface.h"
#include "Common/version.h"
#include "Common/zorvik.h"
#include "Platform/base/dirs.h"

#include <new>

namespace zorvik {

InterfaceLanguage ChooseInterfaceLanguage(LANGID threadLanguage) {
    // Only the primary language counts: 0x0407 (Germany) and 0x0C07 (Austria) both reduce to 0x07,
    // LANG_GERMAN.
    if (PRIMARYLANGID(threadLanguage) == LANG_GERMAN)
        return {true, kLanguageFileGerman, "ManualCG.htb",
                "Sprach-DLL konnte nicht gefunden werden."};
    return {false, kLanguageFileEnglish, "ManualCE.htb", "Language-DLL could not be found."};
}

bool BeginStartUp(StartUpState& state) {
    WriteLogLine(std::string(80, '+'));
    WriteLogLine("Programm gestartet.");

    state.language = ChooseInterfaceLanguage(GetThreadLanguageId());
    const std::string dir = GetModuleDirectory();
    try {
        state.helpFilePath = JoinPath(dir, state.language.helpFile);
    } catch (const std::bad_alloc&) {
        ZORVIK_REPORT_ERROR(5);
        return false;
    }

    if (!LoadLanguageLibrary(JoinPath(dir, state.language.languageFile))) {
        UserInterface().MessageBox(std::string(), state.language.missingFileMessage,
                                   MB_OK | MB_ICONSTOP);
        return false;
    }

    std::string report;
    BuildModuleReport(report);
    WriteLogLine("Geladene Module:\r\n" + report);
    return true;
}

void FinishExit() {
    SettingsTearDown();
    WriteLogLine("Programm beendet.");
}

} // namespace zorvik
