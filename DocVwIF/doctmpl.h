// The phonebook templates: a file belongs to the family whose magic it carries, whatever its
// name; new documents are numbered per template.
#pragma once

#include "Platform/framework/document.h"

namespace zorvik {

// Resource ids of the two templates' document strings.
inline constexpr uint32_t kBriscaTemplateResource = 6;
inline constexpr uint32_t kLumetraTemplateResource = 7;

class CZorvikDocTemplate : public CMultiDocTemplate {
public:
    using CMultiDocTemplate::CMultiDocTemplate;
    void SetDefaultTitle(CDocument* doc) override;
    // The import/export configuration key of the family (Brisca 0, Lumetra 1).
    virtual int ImportExportConfigKey() const = 0;
};

class CLumetraTemplate : public CZorvikDocTemplate {
public:
    CLumetraTemplate();
    Confidence MatchDocType(const std::string& path, CDocument*& match) override;
    int ImportExportConfigKey() const override { return 1; }
};

class CBriscaTemplate : public CZorvikDocTemplate {
public:
    CBriscaTemplate();
    Confidence MatchDocType(const std::string& path, CDocument*& match) override;
    int ImportExportConfigKey() const override { return 0; }
};

} // namespace zorvik
