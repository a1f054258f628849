// TfrmVor: the description store (LeggiDB, ScriviDB), the folder list
// files and the Description page button.
#include "app/ListFile.h"
#include "app/Main.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"

namespace {

// The folder part of Path: up to and including its last delimiter.
std::string FolderOf(const std::string& Path) { return rtl::ExtractFilePath(Path); }

}  // namespace

void TfrmVor::LoadItem(bool Modified) {
  DescStream->Clear();
  kvx_->GetItem(*DescStream);
  const uint8_t* p = DescStream->Memory();
  view_.MemoLoad(std::string(reinterpret_cast<const char*>(p), size_t(DescStream->Size())));
  view_.SetMemoModified(Modified);
  CursorHome();
}

void TfrmVor::LeggiDB(const std::string& FullKey, const std::string& NameKey) {
  ReadDescription(FullKey, NameKey, true);
}

void TfrmVor::ReadDescription(const std::string& FullKey, const std::string& NameKey, bool Target) {
  source_ = TDescSource::None;
  sourceDetail_.clear();
  view_.MemoClear();
  view_.SetMemoModified(false);
  view_.SetMemoAlignment(TMemoAlignment::Left);
  SetMargins();
  // Started without an argument there is no target to describe; a search
  // result still shows (and so saves) its own description.
  if (Target && !start_.HasArgument) return;

  if (kvx_->Active()) {
    if (kvx_->FindKey(FullKey)) {
      LoadItem(false);
      source_ = TDescSource::FullKey;
      return;
    }
    // The name record: the full key a description with this name was last
    // saved under. Found, it is shown as changed, so that the next save
    // point copies it to FullKey; either way no further source is tried.
    if (kvx_->AdminExists(NameKey)) {
      const std::string other = kvx_->AdminGetString(NameKey);
      if (kvx_->FindKey(other)) {
        LoadItem(dbWritable_);
        source_ = TDescSource::NameRecord;
        sourceDetail_ = other;
      }
      return;
    }
    if (kvx_->FindKey(NameKey)) {
      LoadItem(false);
      source_ = TDescSource::BareName;
      return;
    }
  }

  std::string text;
  GetDescriptIon(FullKey, text);
  if (!text.empty()) {
    view_.MemoSetText(text);
    view_.SetMemoModified(false);
    CursorHome();
    return;
  }
  if (!IsFolder) LookInArchive(FullKey);
}

void TfrmVor::GetDescriptIon(const std::string& Path, std::string& Text) {
  Text.clear();
  const std::string folder = FolderOf(Path);
  // The folder part keeps its delimiter: the extra one names the same file.
  const std::string sep(1, rtl::PathDelim);
  std::string list = folder + sep + "descript.ion";
  TDescSource kind = TDescSource::DescriptIon;
  if (!rtl::FileExists(list)) {
    list = folder + sep + "files.bbs";
    kind = TDescSource::FilesBbs;
    if (!rtl::FileExists(list)) return;
  }
  TMemoryStream content;
  content.LoadFromFile(list);
  const char* p = reinterpret_cast<const char*>(content.Memory());
  Text =
      ListFileDescription(std::string_view(p, size_t(content.Size())), rtl::ExtractFileName(Path));
  if (!Text.empty()) source_ = kind;
}

void TfrmVor::Pack() {
  TDatabaseCall call(*this);
  try {
    kvx_->Pack();
  } catch (const EKVXNoData&) {
    // An empty database packs to nothing; that is no failure.
  }
}

void TfrmVor::ScriviDB() {
  if (!view_.MemoModified() || !dbWritable_ || !kvx_->Active()) return;
  const std::string text = view_.MemoText();
  auto store = [&](bool Change) {
    const std::string rich = view_.MemoSaveRich();
    DescStream->Clear();
    if (!rich.empty()) DescStream->WriteBuffer(rich.data(), int64_t(rich.size()));
    TDatabaseCall call(*this);
    if (Change)
      kvx_->ChangeItem(*DescStream);
    else
      kvx_->AddItem(*DescStream, MemoKey);
    kvx_->AdminSetString(MemoName, MemoKey);
  };
  if (kvx_->FindKey(MemoKey)) {
    if (!text.empty()) {
      store(true);
    } else {
      TDatabaseCall call(*this);
      try {
        kvx_->DeleteItem();
      } catch (const EKVXNoData&) {
        // Raised after the last item was deleted: the database is empty
        // now, which is what the user asked for.
      }
    }
  } else if (!text.empty()) {
    store(false);
  }
  if (++ChangeCount > 30) {
    ChangeCount = 0;
    Pack();
  }
}

void TfrmVor::btnDescriptionClick() {
  if (HeldBack() || page_ == pgDescription) return;
  Guard([&] {
    if (page_ == pgSearchResult) ScriviDB();
    NoList();
    view_.SetBusyCursor(true);
    view_.SetMemoRedraw(false);
    view_.SetMemoDefaultFont({FontName, FontSize, FontColor});
    auto restore = [&] {
      view_.SetBusyCursor(false);
      view_.SetMemoRedraw(true);
      view_.SetMemoReadOnly(!dbWritable_);
      view_.SetMemoVisible(true);
      view_.MemoSetFocus();
    };
    try {
      LeggiDB(TargetPath, TargetName);
    } catch (...) {
      restore();
      throw;
    }
    restore();
    SetPage(pgDescription);
    MemoKey = TargetPath;
    MemoName = TargetName;
  });
}
