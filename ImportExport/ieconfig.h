// The import/export configuration set: one record per kind of text file the program reads or
// writes (Brisca and Lumetra text files, the Plainvox export in English and in German), with the
// separator, line end, title line and column layout of that file, stored in the settings value
// ConfigData as an archive object stream.
#pragma once

#include "ImportExport/columnmap.h"
#include "Platform/framework/archive.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zorvik {

// Keys of the four configurations.
inline constexpr uint16_t kConfigBrisca = 0;
inline constexpr uint16_t kConfigLumetra = 1;
inline constexpr uint16_t kConfigPlainvoxEnglish = 2;
inline constexpr uint16_t kConfigPlainvoxGerman = 3;

// Status values of the set's operations and its error codes.
inline constexpr uint16_t kIEOk = 0;
inline constexpr uint16_t kIEFailed = 0xFFFF;
inline constexpr uint32_t kErrNoSuchConfig = 0x80100001;
inline constexpr uint32_t kErrUnknownTitle = 0x80100002;
inline constexpr uint32_t kErrConfigLocked = 0x80100003;

// The stored form of a record.
inline constexpr uint16_t kIEConfigSchema = 2;
inline constexpr const char* kIEConfigClassName = "C_IEConfigData";

// A map from title text to a small index, kept in the order of insertion.
class C_IEIFBase {
public:
    virtual ~C_IEIFBase() = default;
    // Every title, in the map's order.
    virtual void GetTitles(std::vector<std::string>& titles) const;
    // True and INDEX when TITLE is in the map.
    bool LookupIndex(const std::string& title, uint16_t& index) const;
    void SetAt(const std::string& title, uint16_t index);
    void RemoveAll() { pairs_.clear(); }
    size_t GetCount() const { return pairs_.size(); }

protected:
    std::vector<std::pair<std::string, uint16_t>> pairs_;
};

// The same map for the columns of a file: the titles are listed by their position.
class C_IETextIF : public C_IEIFBase {
public:
    // The titles in file order (each at the position its index gives).
    void GetTitles(std::vector<std::string>& titles) const override;
    // Count (32 bits), then each title as an archive string and its index (32 bits).
    void Serialize(CArchive& ar);
};

// One configuration record: eleven stored settings and the maps rebuilt for its key.
struct C_IEConfigData {
    int32_t allowEdit = 1;
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;
    int32_t allowChange = 1;
    int32_t headerLine = 0;
    int32_t evaluateHeader = 0;
    int32_t omitTrailingEmpty = 1;
    int32_t lineEnd = 0;
    int32_t separator = 3;
    int32_t extraChoice = 1;
    int32_t titleMode = 0;

    // Internal field title -> title as written in the file, in field order.
    std::vector<std::pair<std::string, std::string>> titleMap;
    C_IETextIF fileColumns;
    C_IEIFBase entryFields;
    // Which file columns fill which entry fields on import (stored after the object stream).
    CColumnMapSetting columnMap;

    // The eleven values in their stored order.
    std::vector<int32_t*> Fields();
    // Writes or reads the eleven values (32 bits each); a short read throws CArchiveError.
    void Serialize(CArchive& ar);
};

// A stored value that cannot be read.
struct CArchiveError {};

// Each title and choice text is loaded from the language file when the maps are rebuilt.
class C_IEConfigSet {
public:
    C_IEConfigSet() = default;
    C_IEConfigSet(const C_IEConfigSet&) = delete;
    C_IEConfigSet& operator=(const C_IEConfigSet&) = delete;

    // Reads the records from the settings value ConfigData and completes the set with defaults.
    void Load();
    // Writes the set into ConfigData.
    void Save();
    // The same on the stored bytes themselves.
    void LoadFrom(const std::string& bytes);
    std::string SaveToBytes();

    uint16_t Select(uint16_t key);
    uint32_t LastError() const { return lastError_; }
    uint16_t CurrentKey() const { return currentKey_; }
    bool HasCurrent() const { return current_ != nullptr; }
    // The current record (the set always has one after Load).
    const C_IEConfigData& Current() const { return *current_; }
    // The record of KEY, or null.
    const C_IEConfigData* Record(uint16_t key) const;
    std::vector<uint16_t> Keys() const;

    int32_t allowEdit() const { return current_->allowEdit; }
    int32_t headerLine() const { return current_->headerLine; }
    int32_t evaluateHeader() const { return current_->evaluateHeader; }
    int32_t omitTrailingEmpty() const { return current_->omitTrailingEmpty; }
    int32_t lineEnd() const { return current_->lineEnd; }
    int32_t separator() const { return current_->separator; }
    int32_t extraChoice() const { return current_->extraChoice; }
    int32_t titleMode() const { return current_->titleMode; }
    char SeparatorChar() const;

    void SetHeader(int32_t headerLine, int32_t evaluateHeader);
    void SetOmitTrailingEmpty(int32_t omit);
    uint16_t SetSeparator(int32_t index);
    uint16_t SetLineEnd(int32_t index);
    uint16_t SetExtraChoice(int32_t index);
    // The column map of the current record (not guarded: it concerns the import only).
    void SetColumnMap(const CColumnMapSetting& map);

    // Title text -> choice value of each option.
    static void SeparatorChoices(std::map<std::string, int32_t>& choices);
    static void LineEndChoices(std::map<std::string, int32_t>& choices);
    static void ExtraChoices(std::map<std::string, int32_t>& choices);

    void GetFileTitles(std::vector<std::string>& titles) const;
    uint16_t FileTitleToField(const std::string& fileTitle, uint16_t& field);

    // A record with the defaults of KEY and its maps.
    static std::unique_ptr<C_IEConfigData> MakeDefaults(uint16_t key);
    static void RebuildMaps(C_IEConfigData& record, uint16_t key);

private:
    uint16_t Guarded(int32_t C_IEConfigData::*field, int32_t value);
    void ReadStream(CArchive& ar);

    uint32_t lastError_ = 0;
    std::map<uint16_t, std::unique_ptr<C_IEConfigData>> records_;
    uint16_t currentKey_ = 0;
    C_IEConfigData* current_ = nullptr;
    bool selected_ = false;
};

// The one configuration set of the process.
C_IEConfigSet& IEConfigSet();
// The same set, given every record's defaults when it has none yet (no Load came before).
C_IEConfigSet& LoadedIEConfigSet();
// The loaded set with the record of KEY selected.
C_IEConfigSet& SelectIEConfig(uint16_t key);
// The configuration key of a phonebook family: Lumetra or Brisca.
uint16_t FamilyConfigKey(bool lumetra);

// The separator character of a separator index (',' for an unknown one).
char SeparatorCharOf(int32_t index);

// The entry field (FIELD) that the file column title FILETITLE of RECORD fills; false when its
// title map names no such field.
bool FileTitleToField(const C_IEConfigData& record, const std::string& fileTitle, uint16_t& field);

} // namespace zorvik
