/*
 * Reads a delimited text file record by record into a phonebook document and reports what it meets
 * through the import log. ImportText selects the configuration and opens the file, RunTextImport
 * settles the options, and a CImportRun does the work. The run sets up the column map, lets an
 * optional title record replace or check it, then adds entries until the file ends, the user
 * cancels, the phonebook is full or reading fails. Its methods share two flags, marked_ for
 * warnings and failed_ for errors, from which Finish forms the result. ConfiguredColumnMap and
 * ColumnTargets also serve the preview.
 */
#include "ImportExport/textimport.h"

#include "Common/langres.h"
#include "Common/settings.h"
#include "DocVwIF/briscadoc.h"
#include "DocVwIF/lumetradoc.h"
#include "DocVwIF/zorvkdoc.h"
#include "Entries/briscaentry.h"
#include "Entries/lumetraentry.h"
#include "ImportExport/columnmap.h"
#include "ImportExport/dialnumber.h"
#include "ImportExport/ieconfig.h"
#include "ImportExport/splitter.h"
#include "ImportExport/textsource.h"

#include <cstring>
#include <memory>
#include <vector>

namespace zorvik {
namespace {

// Keeps references to the document, log, options and configuration, so all four must outlive it.
// marked_ and failed_ are not reset anywhere, so an object is good for one Run.
class CImportRun {
public:
    CImportRun(CZorvikDoc& doc, CImportLog& log, const TextImportOptions& options,
               const C_IEConfigData& config)
        : doc_(doc), log_(log), options_(options), config_(config) {
        if (doc.IsLumetra()) {
            auto lumetra = std::make_unique<CLumetraEntry>();
            // Taken before the move: ownership passes to entry_, but the object stays where it is,
            // so this pointer holds as long as entry_ does.
            lumetra_ = lumetra.get();
            entry_ = std::move(lumetra);
        } else {
            entry_ = std::make_unique<CBriscaEntry>();
        }
        fieldCount_ = doc.IsLumetra() ? CLumetraEntry::kFieldCount : CBriscaEntry::kFieldCount;
        numberCount_ = doc.IsLumetra() ? 3 : 1;
        config_.fileColumns.GetTitles(fileTitles_);
    }

    uint16_t Run(CFile& file) {
        log_.Log(kLogInfo, kMsgImportStarted, 0, 0);
        CTextSource source(file, options_.encodingGiven, options_.encoding,
                           doc_.GetCharset().IsGreek(), SeparatorCharOf(config_.separator));
        log_.LogText(kLogInfo, FormatResString(kMsgEncoding, {source.EncodingText()}), 0, 0);
        // For a UTF-16 file this is the length after conversion, the same bytes that Consumed
        // counts, so range and position agree.
        length_ = source.Length();
        log_.SetRange(0, length_);
        // The phonebook can grow to the telephone's capacity at most: its slots are made once.
        doc_.Entries().Reserve(doc_.IsLumetra() ? kLumetraCapacity : kBriscaLimit);
        return Records(source);
    }

private:
    // The order matters: the map must exist before TitleLine, which may replace or apply it, and
    // direct_ can only be decided once the map is final.
    uint16_t Records(CTextSource& reader) {
        BuildColumnMap();
        const ColumnMapMode mode = config_.columnMap.mode;
        std::vector<std::string_view> fields;
        // Automatic mode takes the first record as titles even when headerLine is off.
        if (mode == ColumnMapMode::automatic || config_.headerLine) {
            log_.Log(kLogInfo, kMsgReadingTitles, 0, 0);
            const TextRecord r = reader.Read(fields);
            // A first line that is empty or cannot be split still uses up the title line:
            // LineProblem notes it and the entries follow. End of file is left to the loop below.
            if (r.error == 0) {
                TitleLine(std::vector<std::string>(fields.begin(), fields.end()), r.line);
            } else if (r.error != kErrEndOfFile && !LineProblem(r)) {
                return Finish();
            }
        }
        log_.Log(kLogInfo, kMsgReadingEntries, 0, 0);
        // A Brisca line goes straight into the phonebook's entry when each field comes from one
        // column and no number needs converting.
        direct_ = !lumetra_ && !options_.dial && fieldCount_ <= CFieldBlockEntry::kMaxBlockFields &&
                  map_.SingleColumns(fieldCount_, columns_);
        uint32_t count = 0;
        while (!log_.Cancelled()) {
            const TextRecord r = reader.Read(fields);
            if (r.error == kErrEndOfFile) {
                // Blank lines at the end of a file are no lines.
                pendingBlank_.clear();
                log_.Log(kLogInfo, kMsgEndOfFile, 0, 0);
                break;
            }
            if (r.error != 0) {
                if (!LineProblem(r))
                    break;
                continue;
            }
            // Only a further record proves that the blank lines held back were not at the end of
            // the file. Reporting them before this record is handled keeps the log in line order.
            FlushBlankLines();
            if (!Entry(fields, r))
                break;
            // Counts records that Entry handled, refused ones included, so the position moves at
            // the 1024th, the 2048th and so on.
            if (++count % 1024 == 0)
                log_.SetPos(reader.Consumed());
        }
        log_.SetPos(length_);
        return Finish();
    }

    // The column map of this file when there is no title line to learn it from.
    void BuildColumnMap() { map_ = ConfiguredColumnMap(config_, fieldCount_); }

    // Automatic mode builds the map from the titles. Otherwise they matter only with mode none and
    // evaluateHeader on: titleMode 0 compares them with the configured ones, another value
    // compares the counts and hands the titles to a Lumetra document.
    void TitleLine(const std::vector<std::string>& titles, uint32_t line) {
        const ColumnMapMode mode = config_.columnMap.mode;
        if (mode == ColumnMapMode::automatic) {
            if (!CColumnMap::FromHeader(titles, fieldCount_, numberCount_, map_)) {
                log_.Log(kLogWarning, kMsgNoNameColumn, line, 0);
                marked_ = true;
                return;
            }
            // Called after FromHeader has filled map_, so the log shows the assignment the entries
            // will use.
            LogAssignment(titles);
            log_.Log(kLogInfo, kMsgTitlesTaken, 0, 0);
            return;
        }
        // Records has already taken the title line off the source, so returning here skips it and
        // it does not become an entry.
        if (mode != ColumnMapMode::none || !config_.evaluateHeader)
            return;
        if (config_.titleMode == 0) {
            // An exact comparison: the number, order and spelling of the titles must all match.
            if (titles != fileTitles_)
                log_.Log(kLogWarning, kMsgTitlesDiffer, 0, 0);
        } else {
            if (titles.size() != fileTitles_.size())
                log_.Log(kLogWarning, kMsgTitleCount, 0, 0);
            if (auto* lum = dynamic_cast<CLumetraDoc*>(&doc_)) {
                CLumetraEntry t;
                // The titles go through the same map as an entry, so each lands in the field that
                // its column fills.
                map_.Apply(titles, t);
                lum->SetTitles(t);
            }
        }
        log_.Log(kLogInfo, kMsgTitlesTaken, 0, 0);
    }

    void LogAssignment(const std::vector<std::string>& titles) {
        const int columns = static_cast<int>(titles.size());
        // Holds exactly one text for each column, which is what allows into[c] below.
        const std::vector<std::string> into = ColumnTargets(config_, map_, columns, fieldCount_);
        for (int c = 0; c < columns; ++c) {
            const std::string title = "\"" + titles[c] + "\"";
            const uint32_t id = into[c].empty() ? kMsgColumnUnused : kMsgColumnInto;
            log_.LogText(kLogInfo, FormatResString(id, {std::to_string(c + 1), title, into[c]}), 0,
                         0);
        }
    }

    // A line that could not be read: false when the run ends with it.
    bool LineProblem(const TextRecord& r) {
        switch (r.error) {
        case kErrEmptyLine:
            // Not logged yet: if only the end of the file follows, Records drops it without a
            // remark.
            pendingBlank_.push_back(r.line);
            return true;
        case kErrSplit:
            FlushBlankLines();
            log_.Log(kLogWarning, kMsgCannotSplit, r.line, static_cast<uint32_t>(r.position));
            marked_ = true;
            return true;
        case kErrInvalidChar:
            FlushBlankLines();
            log_.Log(kLogError, kMsgInvalidChar, r.line, 0);
            failed_ = true;
            return false;
        // Takes kErrRead and unknown codes. Callers must sort out kErrEndOfFile first, or a normal
        // end would count as a failure.
        default:
            FlushBlankLines();
            log_.Log(kLogError, kMsgReadFailed, r.line, 0);
            failed_ = true;
            return false;
        }
    }

    // Empty lines with more lines after them.
    void FlushBlankLines() {
        for (uint32_t line : pendingBlank_) {
            log_.Log(kLogWarning, kMsgEmptyLine, line, 0);
            marked_ = true;
        }
        // Without this the same lines would be reported again at the next flush.
        pendingBlank_.clear();
    }

    // One entry from FIELDS: false when no further entry may be added.
    bool Entry(const std::vector<std::string_view>& fields, const TextRecord& r) {
        const int expected = map_.ExpectedColumns();
        const int count = static_cast<int>(fields.size());
        // An expected count of 0 turns the check off. With 5 expected, 6 fields draw a warning,
        // while 3 pass quietly only if omitTrailingEmpty is set and all were quoted. The record is
        // imported either way.
        if (expected && count != expected) {
            // The text export leaves out empty fields at the end and quotes every other one: a
            // line of that form is not short.
            const bool exportForm =
                count < expected && config_.omitTrailingEmpty && r.split.allQuoted;
            if (!exportForm) {
                log_.Log(kLogWarning, kMsgFieldCount, r.line, 0);
                marked_ = true;
            }
        }
        // Empty at the start and after an entry was handed to the document. After a refused line
        // the old one is still here and is used again.
        if (!device_)
            device_ = doc_.CreateEntry();
        // The cast is unchecked, so CreateEntry must return an entry derived from
        // CFieldBlockEntry.
        auto& device = static_cast<CFieldBlockEntry&>(*device_);
        uint32_t message = 0;
        bool valid;
        if (direct_) {
            // Straight from the line into an entry of the phonebook, which a refused line leaves
            // for the next one: checked and put into the device codes in one pass.
            const size_t columns = fields.size();
            // With columns_ starting 2, 0 and the fields a, b, c, the texts become c, a. A field
            // with no column, or one past the end of a short line, gets an empty view, which also
            // wipes the text of the line before.
            for (int f = 0; f < fieldCount_; ++f) {
                const int c = columns_[f];
                texts_[f] =
                    c >= 0 && static_cast<size_t>(c) < columns ? fields[c] : std::string_view();
            }
            valid =
                entry_->ValidateToDevice(texts_, fieldCount_, doc_.GetCharset(), &message, device);
        } else {
            // The entry is reused for each line, so a field the map does not fill would otherwise
            // keep the previous line's text.
            entry_->Clear();
            map_.Apply(fields, *entry_);
            if (lumetra_)
                lumetra_->SetPreferredNumber(-1);
            // Done before validation, so the check sees the number in its converted form.
            if (options_.dial) {
                if (lumetra_) {
                    for (int n = 0; n < 3; ++n)
                        ConvertNumber(n + 1, r.line);
                } else {
                    ConvertNumber(1, r.line);
                }
            }
            valid = entry_->ValidateToDevice(doc_.GetCharset(), &message, device);
        }
        // A refused line costs only itself: the reason found by validation is logged and the run
        // goes on.
        if (!valid) {
            log_.Log(kLogWarning, message, r.line, 0);
            marked_ = true;
            return true;
        }
        // Checked after validation, so with a full phonebook an invalid line still gets its own
        // message, and the first valid one ends the run.
        if (doc_.IsFull()) {
            // The telephone takes no more: the first line left out is named.
            log_.Log(kLogWarning, kMsgCapacity, r.line, 0);
            marked_ = true;
            return false;
        }
        doc_.AddEntry(std::move(device_), 0, false);
        return true;
    }

    // Field is the entry's field index. Results other than 0, -2 and -3 leave the number as it is,
    // without a remark.
    void ConvertNumber(int field, uint32_t line) {
        std::string out;
        const int r = options_.dial(entry_->GetField(field), out);
        if (r == 0) {
            entry_->SetField(field, out);
        } else if (r == -2) {
            // The conversion leaves out untouched for -2, so it is still empty and this clears the
            // number.
            entry_->SetField(field, out);
            log_.Log(kLogWarning, kMsgNumberRemoved, line, 0);
            marked_ = true;
        } else if (r == -3) {
            log_.Log(kLogWarning, kMsgNumberKept, line, 0);
            marked_ = true;
        }
    }

    uint16_t Finish() {
        // A failure outranks a cancel, and a cancel outranks warnings.
        if (log_.Cancelled() && !failed_) {
            log_.Log(kLogSummary, kMsgCancelled, 0, 0);
            return kImportCancelled;
        }
        if (marked_ || failed_)
            log_.Log(kLogSummary, kMsgWithRemarks, 0, 0);
        return failed_ ? kImportFailed : marked_ ? kImportWarnings : kImportClean;
    }

    CZorvikDoc& doc_;
    CImportLog& log_;
    // Refers to the local copy in RunTextImport, not to the caller's options.
    const TextImportOptions& options_;
    const C_IEConfigData& config_;
    std::unique_ptr<CFieldBlockEntry> entry_;
    // The next entry of the phonebook.
    std::unique_ptr<CPBEntry> device_;
    // ENTRY_ when the phonebook is a Lumetra one.
    CLumetraEntry* lumetra_ = nullptr;
    int fieldCount_ = 0;
    int numberCount_ = 0;
    // The titles from the configuration, against which the file's own title line is checked.
    std::vector<std::string> fileTitles_;
    CColumnMap map_;
    // Whether lines go straight into entries of the phonebook, and from which columns.
    bool direct_ = false;
    int columns_[CFieldBlockEntry::kMaxBlockFields] = {};
    // The texts of a direct line's fields (kept, so that no line pays for making them empty).
    std::string_view texts_[CFieldBlockEntry::kMaxBlockFields];
    // Line numbers of blank lines not yet known to have a record after them.
    std::vector<uint32_t> pendingBlank_;
    uint64_t length_ = 0;
    bool marked_ = false;
    bool failed_ = false;
};

} // namespace

CColumnMap ConfiguredColumnMap(int fieldCount) {
    return ConfiguredColumnMap(IEConfigSet().Current(), fieldCount);
}

// Example with 3 fields: if the first configured title names field 2 and the second names field 0,
// positions becomes 1, -1, 0 and two columns are expected.
CColumnMap ConfiguredColumnMap(const C_IEConfigData& config, int fieldCount) {
    if (config.columnMap.mode == ColumnMapMode::positions)
        return CColumnMap::FromPositions(config.columnMap.positions, fieldCount);
    // Each configured column p goes into the entry field its title names.
    std::vector<std::string> fileTitles;
    config.fileColumns.GetTitles(fileTitles);
    std::vector<int> positions(fieldCount, -1);
    for (size_t p = 0; p < fileTitles.size(); ++p) {
        uint16_t f = 0;
        // A title that names no usable field is skipped, though its column still counts as
        // expected. If two titles name the same field, the later column wins.
        if (FileTitleToField(config, fileTitles[p], f) && f < fieldCount)
            positions[f] = static_cast<int>(p);
    }
    CColumnMap map = CColumnMap::FromPositions(positions, fieldCount);
    map.SetExpectedColumns(static_cast<int>(fileTitles.size()));
    return map;
}

std::vector<std::string> ColumnTargets(const CColumnMap& map, int columns, int fieldCount) {
    return ColumnTargets(IEConfigSet().Current(), map, columns, fieldCount);
}

std::vector<std::string> ColumnTargets(const C_IEConfigData& config, const CColumnMap& map,
                                       int columns, int fieldCount) {
    const auto& titles = config.titleMap;
    // A field beyond the title map is shown by its number counted from 1, so index 4 gives "5".
    auto fieldTitle = [&titles](int f) {
        return f < static_cast<int>(titles.size()) ? titles[f].first : std::to_string(f + 1);
    };
    std::string numbers;
    for (int f : map.NumberFields())
        numbers += (numbers.empty() ? "" : "/") + fieldTitle(f);
    // A negative count would turn into a huge size, so it yields an empty list.
    std::vector<std::string> into(columns > 0 ? columns : 0);
    // When several fields take the same column, the last one's title is shown. Phone columns are
    // looked at afterwards and override it.
    for (int c = 0; c < columns; ++c) {
        for (int f = 0; f < fieldCount && f < static_cast<int>(map.FieldColumns().size()); ++f)
            for (int col : map.FieldColumns()[f])
                if (col == c)
                    into[c] = fieldTitle(f);
        for (int col : map.PhoneColumns())
            if (col == c)
                into[c] = numbers;
    }
    return into;
}

uint16_t ConfigKeyOf(const CZorvikDoc& doc) {
    return FamilyConfigKey(doc.IsLumetra());
}

// An empty function means no conversion. The run tests for that, and it is also a condition for
// the direct path.
DialConversion DialConversionFromSettings() {
    if (!g_setDialConvActive || g_setDialConvActive->ReadNumber() == 0)
        return {};
    // Read once for the run, not once a number.
    const std::string country = g_setDialConvCountryCode->ReadText();
    const std::string area = g_setDialConvAreaCode->ReadText();
    const std::string subscriber = g_setDialConvSubscrNum->ReadText();
    const std::string pbx = g_setDialConvPbxOut->ReadText();
    const std::string intl = g_setDialConvIntlPrefix->ReadText();
    const std::string natl = g_setDialConvNatlPrefix->ReadText();
    // Captures copies, so the function outlives these locals and later changes to the settings do
    // not reach it.
    return [=](const std::string& number, std::string& out) {
        return static_cast<int>(
            ConvertDialNumber(number, country, area, subscriber, pbx, intl, natl, out));
    };
}

// Only a positive value is taken as an errno. Zero or a negative one gets the general message.
std::string FileErrorText(int err) {
    return err > 0 ? std::string(std::strerror(err)) : LoadResString(kMsgCannotOpen);
}

uint16_t RunTextImport(CZorvikDoc& doc, CFile& file, CImportLog& log,
                       const TextImportOptions& options) {
    // Copied because dial may be filled in below and the caller's options are const. The copy
    // lives until Run returns, as the run's reference needs.
    TextImportOptions o = options;
    if (!o.dial)
        o.dial = DialConversionFromSettings();
    // A run given its record leaves the process's set alone.
    CImportRun run(doc, log, o, o.config ? *o.config : LoadedIEConfigSet().Current());
    return run.Run(file);
}

uint16_t ImportText(CZorvikDoc& doc, const std::string& path, CImportLog& log,
                    const TextImportOptions& options) {
    // Must come before RunTextImport, which takes the current record when the options bring none.
    if (!options.config)
        SelectIEConfig(ConfigKeyOf(doc));
    CDiskFile file;
    if (!file.Open(path, CDiskFile::modeRead)) {
        const int err = file.LastError();
        log.LogText(kLogError, FileErrorText(err), 0, 0);
        return kImportFailed;
    }
    return RunTextImport(doc, file, log, options);
}

} // namespace zorvik
