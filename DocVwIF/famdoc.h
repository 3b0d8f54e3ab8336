// The family choice and the life of a document a command makes: the registered templates, the
// choice that honours a preselection setting, creating a new family document without a window
// and discarding it.
#pragma once

#include "Platform/framework/document.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zorvik {

// Names of the preselection settings.
inline constexpr const char* kPreselectedNew = "PreselectedNew";
inline constexpr const char* kPreselectedImportText = "PreselectedImportText";
inline constexpr const char* kPreselectedImport285 = "PreselectedImport285";
inline constexpr const char* kPreselectedUpload = "PreselectedUpload";
inline constexpr const char* kPreselectedDownload = "PreselectedDownload";

// The templates registered with the application (not owned); null before registration.
CDocManager* AppDocManager();
void SetAppDocManager(CDocManager* manager);

// The template whose document name equals the preselection setting, else the user's choice of
// the phonebook families (stored in the setting when it is to be remembered); null when none.
CDocTemplate* ChooseTemplate(uint32_t captionId, const char* preselectionSetting);
// A new, empty document of TMPL with its default title and no window; null on failure
// (error 19 when the template cannot make one).
CDocument* CreateFamilyDocument(CDocTemplate* tmpl);
// Removes DOC from TMPL and deletes it, without saving or asking.
void DiscardFamilyDocument(CDocTemplate* tmpl, CDocument* doc);
// Shows DOC in a new window made by TMPL's frame factory (the frame gets its first update and
// becomes visible and active); false when no window could be made.
bool ShowFamilyDocument(CDocument* doc, CDocTemplate* tmpl);
// Whether DOC may be closed now (its last window is being closed). This is the one place that
// asks about unsaved changes before a phonebook goes; false keeps the document and its window.
bool CanCloseDocument(CDocument* doc);
// A step that fills a new document before it is shown (a telephone read, an import); false
// when it failed or was cancelled.
using DocumentStep = std::function<bool(CDocument&)>;
// Creates a new document of TMPL, runs STEP (if any) on it and shows it only when the step
// succeeded; a failed step discards it silently, a window that cannot be made reports error 18
// and discards it. The new document, or null when none is shown.
CDocument* NewDocumentThen(CDocTemplate* tmpl, const DocumentStep& step);

} // namespace zorvik
