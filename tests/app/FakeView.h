// The fake view of the window tests: the headless view (in-memory memo that
// keeps the rich-text bytes, list rows, recorded boxes and buttons), with
// the window's close connected to the form, and a harness that opens the
// form on a path with private settings and a private database.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/HeadlessView.h"
#include "app/Main.h"
#include "kvx/KVX.h"
#include "rtl/FileSys.h"
#include "rtl/Settings.h"
#include "tests/common/TestUtil.h"

namespace apptest {

constexpr char kSettingsKey[] = "Software\\Halvane\\VorendoAppTest";

class TFakeView : public THeadlessView {};

// One run of the window: its view and its form.
struct TRun {
  TFakeView View;
  std::unique_ptr<TfrmVor> Form;
  TfrmVor* operator->() { return Form.get(); }
};

class AppTest : public ::testing::Test {
 protected:
  vortest::ScratchDir dir;
  std::string ini = dir / "vor.ini";
  std::string db = dir / "Vor.KVX";

  void SetUp() override { Settings()->EraseAll(); }
  void TearDown() override { Settings()->EraseAll(); }

  std::unique_ptr<TSettings> Settings() { return std::make_unique<TSettings>(kSettingsKey, ini); }

  TVorStart Start(const std::string& Arg, bool HasArg = true) {
    TVorStart s;
    s.HasArgument = HasArg;
    s.Argument = Arg;
    s.SettingsKey = kSettingsKey;
    s.SettingsFile = ini;
    s.ExeFolder = dir.path();
    s.DatabaseFile = db;
    return s;
  }

  // A form created on Start, its close wired to FormCloseQuery.
  std::unique_ptr<TRun> Open(TVorStart S) {
    auto run = std::make_unique<TRun>();
    run->Form = std::make_unique<TfrmVor>(run->View, std::move(S));
    TfrmVor* f = run->Form.get();
    run->View.OnClose = [f] { f->FormCloseQuery(); };
    f->FormCreate();
    return run;
  }
  std::unique_ptr<TRun> Open(const std::string& Arg) { return Open(Start(Arg)); }
  // Opened, then on the Description page (the File Info page is shown
  // first when nothing was found).
  std::unique_ptr<TRun> OpenToEdit(const std::string& Arg) {
    auto run = Open(Arg);
    run->Form->btnDescriptionClick();
    return run;
  }

  // Stores Value under Key, and a name record when NameKey is given.
  void Store(const std::string& Key, const std::string& Value, const std::string& NameKey = "",
             const std::string& NameValue = "") {
    TKVX k;
    k.SetFileName(db);
    TMemoryStream m;
    m.WriteBuffer(Value.data(), int64_t(Value.size()));
    if (k.FindKey(Key))
      k.ChangeItem(m);
    else
      k.AddItem(m, Key);
    if (!NameKey.empty()) k.AdminSetString(NameKey, NameValue);
    k.SetFileName("");
  }
  // The stored value of Key, or "<none>".
  std::string Stored(const std::string& Key) {
    if (!rtl::FileExists(db)) return "<none>";
    TKVX k;
    k.SetReadOnly(true);
    k.SetFileName(db);
    std::string v = k.FindKey(Key) ? k.ItemAsString() : "<none>";
    k.SetFileName("");
    return v;
  }
  std::string NameRecord(const std::string& NameKey) {
    TKVX k;
    k.SetReadOnly(true);
    k.SetFileName(db);
    std::string v = k.AdminExists(NameKey) ? k.AdminGetString(NameKey) : "<none>";
    k.SetFileName("");
    return v;
  }
};

}  // namespace apptest
