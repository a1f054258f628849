// TfrmVor: the search over every stored description, the Search Result
// page and its list's handlers.
#include <algorithm>
#include <array>
#include <functional>

#include "app/Main.h"
#include "rtl/Locale.h"
#include "rtl/Paths.h"

namespace {

const char kSearchCaption[] = "Vorendo? - Search";
const char kDeleteCaption[] = "Vorendo? - Delete Entry";
const char kSearch[] = "Search";

// Upper case of the letters a to z only, as the search compares.
constexpr std::array<unsigned char, 256> MakeFold() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[size_t(c)] = (c >= 'a' && c <= 'z') ? c - 32 : c;
  return t;
}
constexpr std::array<unsigned char, 256> kFold = MakeFold();

struct TFoldHash {
  size_t operator()(char C) const { return kFold[static_cast<unsigned char>(C)]; }
};
struct TFoldEqual {
  bool operator()(char A, char B) const {
    return kFold[static_cast<unsigned char>(A)] == kFold[static_cast<unsigned char>(B)];
  }
};

// Text occurs in Pattern's searcher's haystack, letters a-z in any case.
class TFoldSearch {
 public:
  explicit TFoldSearch(const std::string& Pattern)
      : pattern_(Pattern), searcher_(pattern_.begin(), pattern_.end(), TFoldHash(), TFoldEqual()) {}
  bool In(std::string_view Text) const {
    if (pattern_.size() > Text.size()) return false;
    return std::search(Text.begin(), Text.end(), searcher_) != Text.end();
  }

 private:
  std::string pattern_;
  std::boyer_moore_horspool_searcher<std::string::const_iterator, TFoldHash, TFoldEqual> searcher_;
};

}  // namespace

std::vector<std::string> TfrmVor::SearchKeys(const std::string& Text) {
  std::vector<std::string> keys;
  if (Text.empty() || !kvx_->Active() || kvx_->Count() == 0) return keys;
  const TFoldSearch find(Text);
  kvx_->FirstItem();
  while (!kvx_->Eof()) {
    // The stored bytes are searched as they are: rich-text markup too.
    const std::string key = kvx_->CurrentKey();
    if (find.In(kvx_->ItemAsString()) || find.In(key)) keys.push_back(key);
    kvx_->NextItem();
  }
  return keys;
}

void TfrmVor::Cerca() {
  if (HeldBack()) return;
  Guard([&] {
    if (!kvx_->Active() || kvx_->Count() == 0) {
      view_.Information(kSearchCaption, "Empty Database");
      return;
    }
    KeepOpen = true;
    try {
      view_.FindDialogShow(settings_->ReadString(kSearch, "String", ""));
    } catch (...) {
      KeepOpen = false;
      throw;
    }
    KeepOpen = false;
  });
}

void TfrmVor::FindDialog1Find() {
  if (HeldBack()) return;
  view_.SetBusyCursor(true);
  Guard([&] {
    const std::string text = view_.FindDialogText();
    settings_->WriteString(kSearch, "String", text);
    const std::vector<std::string> keys = SearchKeys(text);
    view_.SetListRedraw(false);
    view_.ListClear();
    int widest = 0;
    for (const std::string& k : keys) {
      view_.ListAdd(k);
      widest = std::max(widest, view_.ListTextWidth(k));
    }
    view_.SetListRedraw(true);
    view_.FindDialogClose();
    if (keys.empty()) {
      view_.Information(kSearchCaption, "No match found");
      return;
    }
    view_.SetListScrollWidth(widest + 1);
    view_.SetPageButtonEnabled(pgSearchResult, true);
    // The entry shown so far keeps its edits (page 0 saves on leaving).
    if (page_ == pgSearchResult) SaveBeforeMove();
    btnSearchResultClick();
    AllUp();
    view_.SetPageButtonDown(pgSearchResult, true);
    view_.ListSetFocus();
    view_.SetListItemIndex(0);
    lstFilesClick(false);
  });
  view_.SetBusyCursor(false);
}

void TfrmVor::btnSearchResultClick() {
  if (HeldBack() || page_ == pgSearchResult) return;
  Guard([&] {
    if (page_ == pgDescription) ScriviDB();
    view_.MemoClear();
    view_.SetMemoModified(false);
    view_.SetMemoAlignment(TMemoAlignment::Left);
    view_.SetMemoDefaultFont({FontName, FontSize, FontColor});
    view_.SetMemoReadOnly(!dbWritable_);
    view_.SetMemoVisible(true);
    view_.SetListWidth(SplitX);
    view_.SetSplitWidth(3);
    view_.SetPreviewWidth(0);
    view_.SetZipVisible(false);
    SetMargins();
    lstFilesClick(false);
    SetPage(pgSearchResult);
  });
}

void TfrmVor::SaveBeforeMove() {
  if (!view_.MemoModified() || !dbWritable_) return;
  ScriviDB();
  // Saved: the next save point of the same entry has nothing left to do.
  view_.SetMemoModified(false);
}

void TfrmVor::lstFilesClick(bool FromList) {
  if (HeldBack()) return;
  const int index = view_.ListItemIndex();
  if (index < 0 || (FromList && page_ != pgSearchResult)) return;
  Guard([&] {
    // A selection moved by the keyboard comes here without a mouse-down:
    // the entry shown so far is saved first all the same.
    if (page_ == pgSearchResult) SaveBeforeMove();
    MemoKey = view_.ListItem(index);
    MemoName = rtl::ExtractFileName(MemoKey);
    ReadDescription(MemoKey, MemoName, false);
  });
}

void TfrmVor::lstFilesMouseDown(bool LeftButton) {
  if (HeldBack() || !LeftButton || view_.ListItemIndex() < 0) return;
  Guard([&] { SaveBeforeMove(); });
}

void TfrmVor::lstFilesDblClick(bool FromList) {
  if (HeldBack()) return;
  const int index = view_.ListItemIndex();
  if (index < 0 || (FromList && page_ != pgSearchResult)) return;
  view_.ShellExplore(rtl::ExtractFilePath(view_.ListItem(index)));
}

void TfrmVor::lstFilesKeyDown(int Key, unsigned) {
  if (HeldBack() || Key != vkDelete) return;
  const int index = view_.ListItemIndex();
  if (index < 0) return;
  Guard([&] {
    if (view_.MessageDlg(kDeleteCaption, "Confirm entry deletion?", TMsgIcon::Question,
                         mbOK | mbCancel) != TMsgResult::OK)
      return;
    if (!DeleteEntry(view_.ListItem(index))) return;
    view_.ListDelete(index);
    view_.MemoClear();
    view_.SetMemoModified(false);
  });
}

bool TfrmVor::DeleteEntry(const std::string& Key) {
  if (!kvx_->Active() || !kvx_->FindKey(Key)) return false;
  if (!dbWritable_) throw EKVXError(kvx::KVXMessage(kvx::msgReadOnly, DatabaseFile));
  const std::string stored = kvx_->CurrentKey();
  const std::string name = rtl::ExtractFileName(stored);
  TDatabaseCall call(*this);
  // The name record goes only when it names this entry: a moved file's
  // record points to its new home, which the next start looks up.
  if (kvx_->AdminExists(name)) {
    const std::string target = kvx_->AdminGetString(name).substr(0, 255);
    const bool same =
        kvx_->CaseSensitive() ? target == stored : rtl::CollateCompare(target, stored, true) == 0;
    if (same) kvx_->AdminDelete(name);
  }
  kvx_->FindKey(stored);
  try {
    kvx_->DeleteItem();
  } catch (const EKVXNoData&) {
    // The last item is gone: an empty database is what was asked for.
  }
  return true;
}
