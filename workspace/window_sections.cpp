/*
 * Loads and saves the two window sections, with one routine per section for both directions. Each
 * builds a table that pairs a number and a type letter with the address of a member, and RecordIO
 * moves the data between those members and the file. Numbers and letters must therefore stay as
 * they are for existing files to load.
 */
#include "workspace/window_sections.h"

#include <string>

#include "platform/exceptions.h"

namespace torvan {

void TDebuggerSection::SaveLoad(TCOMFile& file, bool isLoad) {
  const TRecordField geometry[] = {
      {101, 'I', &Top},
      {102, 'I', &Left},
      {103, 'I', &Width},
      {104, 'I', &Height},
      {105, 'I', &WatchPanelHeight},
  };
  file.RecordIO(geometry, isLoad);
  if (isLoad) {
    const int32_t n = file.ReadInt();
    if (n < 0) throw Exception("Invalid or corrupted file");
    // Rows are taken as they come: a count larger than the file runs
    // into "Input past end" instead of a huge allocation.
    Watches.clear();
    for (int32_t i = 0; i < n; ++i) {
      TWatchRow row;
      // The table holds addresses inside this one row, so it is built again for each row.
      const TRecordField fields[] = {{101, 'S', &row.Expression}, {102, 'S', &row.Result}};
      file.RecordIO(fields, true);
      Watches.push_back(std::move(row));
    }
    return;
  }
  file.WriteInt(static_cast<int32_t>(Watches.size()));
  for (TWatchRow& row : Watches) {
    const TRecordField fields[] = {{101, 'S', &row.Expression}, {102, 'S', &row.Result}};
    file.RecordIO(fields, false);
  }
}

void TAppFrameSection::SetDefaults() {
  for (int k = 0; k < kScratchPages; ++k) {
    Exe[k] = DefaultExecutableSettings("App" + std::to_string(k + 1));
    Exe[k].Console = 0;
    Exe[k].IconFile = AnsiString();
    // The selection is not part of the record, so these values also stand after each load.
    Editors[k].SelStart = 0, Editors[k].SelEnd = -1;
  }
}

void TAppFrameSection::SaveLoad(TCOMFile& file, bool isLoad) {
  if (isLoad) SetDefaults();
  std::vector<TRecordField> fields;
  // Room for all entries: 4 single ones, 9 further sources, 10 pages of 10 executable fields, 40
  // editor fields, 20 for console and icon, 10 for the charset.
  fields.reserve(183);
  fields.push_back({101, 'I', &OutputHeight});
  fields.push_back({106, 'S', &OutputText});
  fields.push_back({108, 'I', &ActivePage});
  fields.push_back({107, 'S', &Sources[0]});
  // Page 0 has its source under 107; pages 1 to 9 use 202 to 210.
  for (int k = 1; k < kScratchPages; ++k)
    fields.push_back({static_cast<uint16_t>(201 + k), 'S', &Sources[k]});
  for (int k = 0; k < kScratchPages; ++k) {
    // Page 0 takes 300 to 309 and page 9 takes 390 to 399. An eleventh page would reach 400 to 409
    // and collide with the editor numbers, which start at 401.
    const auto base = static_cast<uint16_t>(300 + 10 * k);
    TCXFInfo& e = Exe[k];
    fields.push_back({base, 'S', &e.FileName});
    fields.push_back({static_cast<uint16_t>(base + 1), 'S', &e.Title});
    fields.push_back({static_cast<uint16_t>(base + 2), 'I', &e.Top});
    fields.push_back({static_cast<uint16_t>(base + 3), 'I', &e.Left});
    fields.push_back({static_cast<uint16_t>(base + 4), 'I', &e.Width});
    fields.push_back({static_cast<uint16_t>(base + 5), 'I', &e.Height});
    fields.push_back({static_cast<uint16_t>(base + 6), 'B', &e.DefVisible});
    fields.push_back({static_cast<uint16_t>(base + 7), 'B', &e.Trm});
    fields.push_back({static_cast<uint16_t>(base + 8), 'B', &e.AllFunc});
    fields.push_back({static_cast<uint16_t>(base + 9), 'B', &e.AllConst});
  }
  for (int k = 0; k < kScratchPages; ++k) {
    // Four numbers a page: page 0 has 401 to 404, page 9 has 437 to 440.
    const auto base = static_cast<uint16_t>(401 + 4 * k);
    fields.push_back({base, 'I', &Editors[k].LeftCol});
    fields.push_back({static_cast<uint16_t>(base + 1), 'I', &Editors[k].TopLine});
    fields.push_back({static_cast<uint16_t>(base + 2), 'I', &Editors[k].CaretX});
    fields.push_back({static_cast<uint16_t>(base + 3), 'I', &Editors[k].CaretY});
  }
  for (int k = 0; k < kScratchPages; ++k) {
    // Console and icon alternate, from 501 and 502 for page 0 to 519 and 520 for page 9.
    fields.push_back({static_cast<uint16_t>(501 + 2 * k), 'B', &Exe[k].Console});
    fields.push_back({static_cast<uint16_t>(502 + 2 * k), 'S', &Exe[k].IconFile});
  }
  for (int k = 0; k < kScratchPages; ++k)
    fields.push_back({static_cast<uint16_t>(600 + k), 'I', &Exe[k].Charset});
  file.RecordIO(fields, isLoad);
}

} // namespace torvan
