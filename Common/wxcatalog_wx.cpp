// wx's standard message catalog for the interface language, and GTK's stock button labels taken
// from the same catalog.
#include "Common/wxcatalog_wx.h"

#include <wx/translation.h>

#include <dlfcn.h>

#include <map>
#include <string>

namespace zorvik {

namespace {

// GTK shows a button with a stock id and wx's stock label ("OK", "Abbrechen") as its own stock
// item, translated by GTK through the C locale, which may be English (or missing) while the
// interface is German. Its labels are therefore looked up in wx's catalog: "_Cancel" is wx's
// "&Cancel".
std::string g_language; // the catalog's language

const char* TranslateStockLabel(const char* label, void*) {
    // Every answer stays valid: GTK may keep the pointer it is given.
    static std::map<std::string, std::string> translated;
    auto [it, added] = translated.try_emplace(g_language + '\n' + label);
    if (added) {
        wxString text = wxString::FromUTF8(label);
        text.Replace("_", "&");
        const wxString* found =
            wxTranslations::Get() ? wxTranslations::Get()->GetTranslatedString(text) : nullptr;
        if (found) {
            wxString gtk = *found;
            gtk.Replace("&", "_");
            it->second = gtk.utf8_string();
        } else {
            it->second = label;
        }
    }
    return it->second.c_str();
}

// GTK's stock labels through TranslateStockLabel. The stock functions are reached by name: the
// program does not build against GTK itself.
void RouteStockLabelsThroughCatalog() {
    using TranslateFunc = const char* (*)(const char*, void*);
    using SetTranslateFunc = void (*)(const char*, TranslateFunc, void*, void (*)(void*));
    using Lookup = int (*)(const char*, void*);
    static auto setFunc =
        reinterpret_cast<SetTranslateFunc>(dlsym(RTLD_DEFAULT, "gtk_stock_set_translate_func"));
    static auto lookup = reinterpret_cast<Lookup>(dlsym(RTLD_DEFAULT, "gtk_stock_lookup"));
    if (!setFunc || !lookup)
        return;
    // GTK makes its table of translations with the first look-up; a function set before that
    // would be lost. The buffer holds a GtkStockItem (five words).
    void* item[5] = {};
    lookup("gtk-ok", item);
    setFunc("gtk30", &TranslateStockLabel, nullptr, nullptr);
}

} // namespace

bool LoadToolkitCatalog(const InterfaceLanguage& language) {
    // The language is the interface's, not the system's: an English interface under a German
    // locale keeps wx's English texts. No wxLocale: setlocale is left alone.
    auto* translations = new wxTranslations;
    g_language = language.german ? "de" : "en";
    translations->SetLanguage(g_language);
    const bool loaded = language.german && translations->AddStdCatalog();
    wxTranslations::Set(translations); // takes ownership, replaces any earlier one
    RouteStockLabelsThroughCatalog();
    return loaded;
}

void UnloadToolkitCatalog() {
    wxTranslations::Set(nullptr);
}

} // namespace zorvik
